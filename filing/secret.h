#pragma once
// A secret the user typed (a password, a PIN, the income amount of the authorization
// data): held in memory only, never copied by accident, wiped when it goes.

#include <string>
#include <string_view>

namespace vat7 {

// Overwrites size bytes at data with zeros in a way the compiler keeps.
void WipeBytes(void* data, std::size_t size);

// While any NoCoreDumps lives the process makes no core dump (Linux: not dumpable,
// prctl PR_SET_DUMPABLE 0; Windows: no error box and no heap in Windows Error
// Reporting's dump); the setting before the first is restored after the last. Every
// Secret holds one, and so does a filing while the document it sends is in memory.
class NoCoreDumps {
 public:
  NoCoreDumps();
  ~NoCoreDumps();
  NoCoreDumps(const NoCoreDumps&) : NoCoreDumps() {}
  NoCoreDumps& operator=(const NoCoreDumps&) { return *this; }
};

// Bytes held in memory that is wiped when they go: a typed secret, and whatever carries
// one (the document with the income amount, its SOAP envelope). Move-only; a move
// takes the buffer itself (no copy is left behind).
class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string_view bytes);
  // Takes the bytes of text and wipes text itself.
  static Secret Take(std::string& text);
  // Takes text's own buffer (its heap memory moves, nothing is copied); a short text
  // kept inside the string object is copied and the original wiped.
  static Secret Adopt(std::string&& text);
  ~Secret();
  Secret(Secret&& other) noexcept;
  Secret& operator=(Secret&& other) noexcept;
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;

  std::string_view View() const { return bytes_; }
  bool Empty() const { return bytes_.empty(); }

 private:
  void Wipe() noexcept;
  std::string bytes_;
  NoCoreDumps noDumps_;
};

}  // namespace vat7
