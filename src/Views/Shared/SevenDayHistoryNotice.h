#pragma once

#include <QWidget>

#include "ViewModels/Shared/SevenDayHistoryNoticeModel.h"

namespace pelmox {

class SymbolView;
class TokenLabel;

// SevenDayHistoryNoticeModel drawn: the symbol over the wrapped, centred sentence, centred in at
// least the minimum height, taller when a narrow width wraps the sentence onto more lines.
class SevenDayHistoryNotice final : public QWidget {
  public:
    explicit SevenDayHistoryNotice(
        double minHeight = SevenDayHistoryNoticeModel::defaultMinHeight,
        QWidget* parent = nullptr);

    const SevenDayHistoryNoticeModel& model() const { return model_; }
    SymbolView& symbol() const { return *symbol_; }
    TokenLabel& label() const { return *label_; }

  private:
    SevenDayHistoryNoticeModel model_;
    SymbolView* symbol_ = nullptr;
    TokenLabel* label_ = nullptr;
};

}  // namespace pelmox
