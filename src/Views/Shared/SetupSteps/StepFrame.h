#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace pelmox {

class ActionButton;
class TokenLabel;

// The common frame of one step of a set-up window: a title and an optional subtitle over a
// scrolling body, and a footer with an optional secondary (borderless) button on the left and
// the primary button on the right. Return presses the primary button while it is enabled. The
// step's own widgets go into content(). Texts follow the text scale.
class StepFrame final : public QWidget {
  public:
    struct Spec {
        QString title;
        std::optional<QString> subtitle;
        QString primaryLabel;
        std::function<void()> primaryAction;
        bool primaryDisabled = false;
        std::optional<QString> secondaryLabel;
        std::function<void()> secondaryAction;  // the secondary button shows only with both set
    };

    explicit StepFrame(Spec spec, QWidget* parent = nullptr);

    // The body's column, stretched to the frame's width, top to bottom.
    QVBoxLayout& content() const { return *content_; }

    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    void setPrimaryLabel(const QString& label);
    void setPrimaryDisabled(bool disabled);

    const TokenLabel& titleLabel() const { return *title_; }
    const TokenLabel* subtitleLabel() const { return subtitle_; }
    ActionButton& primaryButton() const { return *primary_; }
    ActionButton* secondaryButton() const { return secondary_; }

  private:
    void pressPrimary();

    Spec spec_;
    TokenLabel* title_ = nullptr;
    TokenLabel* subtitle_ = nullptr;
    QVBoxLayout* content_ = nullptr;
    ActionButton* primary_ = nullptr;
    ActionButton* secondary_ = nullptr;
};

}  // namespace pelmox
