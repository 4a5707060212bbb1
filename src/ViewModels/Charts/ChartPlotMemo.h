#pragma once

#include <cstddef>

#include "ViewModels/Charts/SampleFingerprint.h"
#include "ViewModels/Drawing/Canvas.h"

namespace pelmox {

// Whether a chart may keep its plot between paints: a plot built from nothing but its model's
// derived series, the model's settings and its size says so with `keptBetweenPaints`.
template <typename Plot>
concept KeptBetweenPaints = Plot::keptBetweenPaints;

// The plot a chart painted last, built again only when the model's series were derived anew,
// its settings or its drawability changed, or the size did: a repaint of unchanged data (the
// window exposed or shown again) paints the kept geometry and builds none. One model per memo;
// main thread only, as the model.
template <typename Model, typename Plot>
class ChartPlotMemo {
  public:
    const Plot& plot(const Model& model, CanvasSize size) {
        // New samples are derived on first use: ask first, so the count says whether they were.
        if (model.hasPlot()) model.derived();
        const Key key{&model, model.derivationCount(), model.hasPlot(), model.settings(), size};
        return memo_.get(key, [&] { return Plot::make(model, size); });
    }
    // How often a plot was built since this memo was made.
    std::size_t builds() const { return memo_.derivations(); }

  private:
    struct Key {
        const Model* model = nullptr;
        std::size_t derivations = 0;
        bool hasPlot = false;
        typename Model::Settings settings;
        CanvasSize size;
        bool operator==(const Key&) const = default;
    };
    ChartMemo<Key, Plot> memo_;
};

}  // namespace pelmox
