#pragma once
// A secret the user typed (a password, a PIN, the income amount of the authorization
// data): held in memory only, never copied by accident, wiped when it goes.

#include <string>
#include <string_view>

namespace vat7 {

class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string_view bytes);
  // Takes the bytes of text and wipes text itself.
  static Secret Take(std::string& text);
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
};

}  // namespace vat7
