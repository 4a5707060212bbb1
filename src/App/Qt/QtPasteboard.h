#pragma once

#include "Platform/Desktop/Pasteboard.h"
#include "Platform/Desktop/UrlOpener.h"

namespace pelmox {

// The desktop's clipboard through Qt. GUI thread only, while the application object lives.
class QtPasteboard final : public Pasteboard {
  public:
    void clearContents() override;
    void setString(const std::string& text) override;
};

// Opens URLs (a mailto link included) with the desktop's handler through Qt. GUI thread only.
class QtUrlOpener final : public UrlOpener {
  public:
    bool open(const std::string& url) override;
};

}  // namespace pelmox
