/*
 * Fetches a receipt's page text, then draws it as a PDF within a GuiSession, for one given target
 * or repeatedly for a batch.
 */
#include "cli/upo_pdf_writer.h"

#include "cli/draw_args.h"
#include "common/files.h"
#include "drawing/qt/gui_session.h"
#include "drawing/qt/upo_pdf.h"
#include "filing/errors.h"
#include "filing/record.h"
#include "session/filing/upo_page_text.h"

namespace vat7::cli {
namespace {

// The job's title: the PDF file's name without ".pdf".
std::string TitleOf(const std::string& xmlName) {
  std::string title = UpoPdfFileName(xmlName);
  // Needs a name of at least four characters: "a.pdf" is cut to "a".
  title.resize(title.size() - 4);
  return title;
}

class UpoPdfBeside : public BatchUpoPdf {
 public:
  std::string Write(const std::filesystem::path& dir, const std::string& xmlName, bool& written) override {
    written = false;
    UpoPageText page;
    try {
      page = UpoPageOf(dir, xmlName);
    } catch (const FilingError& e) {
      // A FilingError becomes the returned text, with written still false; whatever WriteUpoPdf
      // throws goes on to the caller.
      return e.what();
    }
    const std::string name = UpoPdfFileName(xmlName);
    WriteUpoPdf(FilePath(dir, name), {page}, TitleOf(xmlName));
    written = true;
    return name;
  }

 private:
  // One session lasts as long as the object and serves every Write.
  GuiSession gui_{GuiPlatform()};
};

}  // namespace

void WriteUpoPdfOfDeclaration(const std::filesystem::path& dir, const std::string& xmlName,
                              const std::filesystem::path& target) {
  // Read before the GuiSession starts, so a FilingError here leaves target untouched.
  const UpoPageText page = UpoPageOf(dir, xmlName);
  GuiSession gui(GuiPlatform());
  WriteUpoPdf(target, {page}, TitleOf(xmlName));
}

std::unique_ptr<BatchUpoPdf> MakeBatchUpoPdf() { return std::make_unique<UpoPdfBeside>(); }

}  // namespace vat7::cli
