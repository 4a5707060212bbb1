#pragma once

#include <string>

#include <QWidget>

namespace pelmox {

class TokenLabel;

// A small upper-case caption above a group of metrics, in the tertiary text colour, inside a
// hairline frame that shows while container borders are on. Main thread only.
class Eyebrow final : public QWidget {
  public:
    explicit Eyebrow(const std::string& text, QWidget* parent = nullptr);

    TokenLabel& label() const { return *label_; }

  private:
    TokenLabel* label_ = nullptr;
};

}  // namespace pelmox
