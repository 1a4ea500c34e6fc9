// Arbitrary bytes as a tutorial: the first 16 as the header, the rest as
// its texts, each ended by a zero byte (the last one by the input's end).
// The texts are paged as the text controller pages them, one per header
// count: the pages never pass 16 and the buffer's 1024 bytes, every page
// starts inside the buffer and ends there with its zero byte.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ui/windows/tutorial_manager.h"

namespace {

class PagingProbe : public TutorialControllerA {
 public:
  // What Init does with the texts, without the text table and the window.
  void Page(const TutorialHeader& header, const std::vector<std::string>& texts) {
    ClearText();
    for (int32_t i = 0; i < header.count && !IsTextFull(); ++i) {
      AddText(static_cast<size_t>(i) < texts.size() ? texts[static_cast<size_t>(i)].c_str() : nullptr);
    }
  }
  void Check() const {
    if (pages_ < 0 || pages_ > kMaxPages || used_ < 0 || used_ > kBufferBytes) __builtin_trap();
    for (int p = 0; p < pages_; ++p) {
      const char* start = page_starts_[p];
      if (start < buffer_ || start >= buffer_ + used_) __builtin_trap();
      const void* end = std::memchr(start, 0, static_cast<size_t>(buffer_ + used_ - start));
      if (end == nullptr) __builtin_trap();
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x10000) return 0;
  std::vector<uint8_t> file(data, data + size);
  TutorialHeader header{};
  const bool read =
      ReadTutorialHeader(file.empty() ? nullptr : file.data(), static_cast<int32_t>(size), &header);
  if (read != (size >= 16)) __builtin_trap();
  if (!read) return 0;
  std::vector<std::string> texts;
  std::string text;
  for (size_t i = 16; i < size; ++i) {
    if (file[i] == 0) {
      texts.push_back(text);
      text.clear();
    } else {
      text += static_cast<char>(file[i]);
    }
  }
  if (!text.empty()) texts.push_back(text);
  static PagingProbe probe;
  probe.Page(header, texts);
  probe.Check();
  return 0;
}
