/*
 * Turns a JSON fixture into a chart widget. The segments of the fixture become evenly spaced power
 * samples, a chart-specific function fills in their readings, and the result goes with the
 * fixture's other fields into the chart's inputs. Missing fields mostly fall back to defaults,
 * while unusable ones throw with a message for whoever wrote the fixture. The waves in the
 * readings come from sines of the sample number, with no randomness, so a fixture gives the same
 * samples each time.
 */
#include "ChartFixture.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include <QVBoxLayout>
#include <QWidget>

#include "Models/History/UnixTime.h"
#include "Services/Settings/SettingsManager.h"
#include "Views/Charts/BatteryLevelChartView.h"
#include "Views/Charts/ComponentPowerChartView.h"
#include "Views/Charts/PowerFlowChartView.h"

namespace pelmox::gallery {
namespace {

using nlohmann::json;

// The fallback covers a missing field only. One that is present with the wrong type, such as text
// where a number belongs, throws with the field's name, so a typing slip doesn't quietly draw a
// default.
template <typename T>
T field(const json& object, const char* name, T fallback) {
    if (!object.contains(name)) return fallback;
    try {
        return object.at(name).get<T>();
    } catch (const json::exception&) {
        throw std::runtime_error(std::string("chart fixture: bad field \"") + name + "\"");
    }
}

// Null counts as missing here, while a plain field<int> would throw on it. The 0 is never
// returned, because the field is known to exist by then.
std::optional<int> optionalInt(const json& object, const char* name) {
    if (!object.contains(name) || object.at(name).is_null()) return std::nullopt;
    return field<int>(object, name, 0);
}

WallTime dateAt(double unixSeconds) {
    const auto date = dateFromUnixSeconds(unixSeconds);
    if (!date) throw std::runtime_error("chart fixture: time out of range");
    return *date;
}

// Evenly spaced samples, segment after segment; `fill(segment, index, count, sample)` sets the
// readings of each, its time and gap flag already set.
template <typename Fill>
std::vector<PowerSample> segmentSamples(const json& fixture, Fill fill) {
    std::vector<PowerSample> samples;
    // Runs on through all segments, in seconds, and marks where the next one starts.
    double now = field<double>(fixture, "startUnixSeconds", 1797238800);
    const json segments = field<json>(fixture, "segments", json::array());
    for (const auto& segment : segments) {
        const double minutes = field<double>(segment, "minutes", 60);
        const double step = field<double>(segment, "stepSeconds", 60);
        // Written as negations so that NaN fails as well. A step of 0 would divide by zero in the
        // count below, and negative minutes could make the count zero or less.
        if (!(step > 0) || !(minutes >= 0)) throw std::runtime_error("chart fixture: bad segment");
        const double idle = field<double>(segment, "idleMinutesBefore", 0);
        // Idle time is inserted before the segment and leaves no samples of its own, just a jump
        // in the timestamps.
        now += idle * 60;
        // The extra one includes both ends: 60 minutes at 60 s give 61 samples, from 0 to 3600 s.
        // Zero minutes still give one sample. A step that doesn't divide the length stops short: 1
        // minute at 25 s gives samples at 0, 25 and 50 s.
        const int count = static_cast<int>(minutes * 60 / step) + 1;
        for (int i = 0; i < count; ++i) {
            PowerSample sample;
            sample.timestamp = dateAt(now + i * step);
            // Only the first sample after idle time carries the flag; segments that follow each
            // other directly are not a gap.
            sample.precededByGap = i == 0 && idle > 0;
            fill(segment, i, count, sample);
            samples.push_back(sample);
        }
        // Goes to the last sample and one step further, so two segments never share a timestamp.
        // After 61 samples at 60 s the next segment starts at 3660 s, or at 5460 s with 30 idle
        // minutes.
        now += (count - 1) * step + step;
    }
    return samples;
}

std::vector<PowerSample> batteryLevelSamples(const json& fixture) {
    return segmentSamples(fixture, [](const json& segment, int i, int count, PowerSample& sample) {
        const double from = field<double>(segment, "fromPct", 50);
        // Without "toPct" the level stays flat at "fromPct".
        const double to = field<double>(segment, "toPct", from);
        // Dividing by count - 1 makes the last sample hit "toPct" exactly: from 80 to 60 in five
        // samples gives 80, 75, 70, 65, 60. A single sample would divide by zero, so it takes the
        // start level.
        sample.batteryPct = count > 1 ? from + (to - from) * i / (count - 1) : from;
        sample.externalConnected = field<bool>(segment, "external", false);
        sample.isCharging = field<bool>(segment, "charging", false);
    });
}

// Component watts that wander around the segment's levels ("components": watts per "ecpu",
// "pcpu", "gpu", "ane", "dram"; a missing one is not measured), `wobble` the relative swing. The
// rest of the machine draws "otherW"; on external power the input also feeds "chargeW".
std::vector<PowerSample> componentPowerSamples(const json& fixture) {
    int index = 0;  // across segments, so the waves run on through an idle gap
    return segmentSamples(fixture, [&](const json& segment, int, int, PowerSample& sample) {
        const json levels = field<json>(segment, "components", json::object());
        const double wobble = field<double>(segment, "wobble", 0.3);
        const double t = index++;
        double sum = 0;
        int k = 0;
        auto level = [&](const char* name) -> std::optional<double> {
            // Counted before the check for a missing component, so leaving one out doesn't shift
            // the waves of those after it. For the same reason the order of the calls below
            // decides each component's wave.
            ++k;
            if (!levels.contains(name) || levels.at(name).is_null()) return std::nullopt;
            // The weights add up to 1, so the wave stays within -1 and 1, and `wobble` is the
            // largest relative swing: 10 W at 0.3 stays between 7 and 13 W. Adding `k` to the
            // phase keeps the components from moving in step.
            const double wave = 0.6 * std::sin(0.23 * t + 1.9 * k) + 0.4 * std::sin(0.051 * t + 0.7 * k);
            // The floor matters once `wobble` exceeds 1, when the factor can turn negative.
            const double watts = std::max(0.0, field<double>(levels, name, 0) * (1 + wobble * wave));
            sum += watts;
            return watts;
        };
        sample.ecpuW = level("ecpu");
        sample.pcpuW = level("pcpu");
        sample.gpuW = level("gpu");
        sample.aneW = level("ane");
        sample.dramW = level("dram");
        const double other = field<double>(segment, "otherW", 2);
        sample.externalConnected = field<bool>(segment, "external", false);
        if (!sample.externalConnected) {
            // On battery the whole draw comes out of the battery, hence the minus sign. The input
            // power is left unset, not zero.
            sample.wattage = -(sum + other);
            return;
        }
        const double charge = field<double>(segment, "chargeW", 0);
        sample.wattage = charge;
        sample.isCharging = charge > 0.5;
        // The input carries the machine and the charge together: 6 W of components, 2 W of other
        // load and 20 W of charge make 28 W. Missing components add nothing to the sum.
        sample.powerInW = sum + other + charge;
    });
}

// A load that wanders around "loadW" by `wobble` (relative) and a net battery power that wanders
// around "netW" by "netWobble" watts; on external power the input carries both (unless
// "powerInMeasured" is false), on battery the battery carries the load.
std::vector<PowerSample> powerFlowSamples(const json& fixture) {
    int index = 0;  // across segments, so the waves run on through an idle gap
    return segmentSamples(fixture, [&](const json& segment, int, int, PowerSample& sample) {
        const double t = index++;
        const double wave = 0.6 * std::sin(0.23 * t + 1.3) + 0.4 * std::sin(0.051 * t + 0.4);
        // Other frequencies than the load's wave, so the battery power doesn't simply follow the
        // load. The weights again add up to 1, which makes "netWobble" the largest swing in watts,
        // not a fraction.
        const double netWave = 0.7 * std::sin(0.37 * t + 0.2) + 0.3 * std::sin(0.09 * t + 2.1);
        const double load = std::max(0.0, field<double>(segment, "loadW", 10) *
                                              (1 + field<double>(segment, "wobble", 0.3) * wave));
        sample.externalConnected = field<bool>(segment, "external", false);
        if (!sample.externalConnected) {
            sample.wattage = -load;
            return;
        }
        sample.wattage = field<double>(segment, "netW", 0) + field<double>(segment, "netWobble", 0) * netWave;
        sample.isCharging = sample.wattage > 0.5;
        // A negative net means the battery helps out: a load of 20 W with -3 W net needs 17 W from
        // the adapter. If the battery gives more than the load the input stops at 0.
        if (field<bool>(segment, "powerInMeasured", true)) sample.powerInW = std::max(0.0, load + sample.wattage);
    });
}

std::optional<double> optionalDouble(const json& object, const char* name) {
    if (!object.contains(name) || object.at(name).is_null()) return std::nullopt;
    return field<double>(object, name, 0);
}

std::unique_ptr<QWidget> framed(const json& fixture, QWidget* view) {
    auto frame = std::make_unique<QWidget>();
    // Only the width is fixed and the height follows the chart. With 12 of margin on each side,
    // the default 320 leaves 296 for the view.
    frame->setFixedWidth(field<int>(fixture, "width", 320));
    auto* layout = new QVBoxLayout(frame.get());
    layout->setContentsMargins(12, 12, 12, 12);
    // Hands the view over to the frame, which deletes it from here on, so callers pass a plain
    // `new` pointer.
    view->setParent(frame.get());
    layout->addWidget(view);
    return frame;
}

// Gives no forecast for a missing or null field. An object without points still gives a series,
// with its readout and an empty line.
std::optional<ForecastSeries> forecastFrom(const json& fixture, const char* name, WallTime last) {
    if (!fixture.contains(name) || fixture.at(name).is_null()) return std::nullopt;
    const json& object = fixture.at(name);
    ForecastSeries series;
    series.readout = field<std::string>(object, "readout", "");
    for (const auto& point : field<json>(object, "points", json::array())) {
        if (!point.is_array() || point.size() != 2) throw std::runtime_error("chart fixture: bad point");
        // A point is a pair of minutes after the last sample and a value: [30, 55] lies 1800 s
        // after `last` at 55. Forecasts thus stay attached to the samples when the start time or
        // the segments change.
        series.points.push_back({dateAt(unixSeconds(last) + point[0].get<double>() * 60),
                                 point[1].get<double>()});
    }
    return series;
}

}  // namespace

BatteryLevelChartInputs batteryLevelInputs(const json& fixture) {
    BatteryLevelChartInputs inputs;
    const auto samples = batteryLevelSamples(fixture);
    if (fixture.contains("title")) {
        const json& title = fixture.at("title");
        // Three cases: no "title" keeps the default of the inputs, null clears it and text
        // replaces it.
        inputs.title = title.is_null() ? std::nullopt : std::optional(field<std::string>(fixture, "title", ""));
    }
    inputs.inferredChargeLimit = optionalInt(fixture, "inferredChargeLimit");
    inputs.currentDisplayPercent = optionalInt(fixture, "currentDisplayPercent");
    inputs.chartMinHeight = field<double>(fixture, "chartMinHeight", 100);
    // back() is not allowed on an empty list, so a fixture without samples counts its forecast
    // minutes from the Unix epoch.
    const WallTime last = samples.empty() ? dateAt(0) : samples.back().timestamp;
    inputs.pelmoxForecast = forecastFrom(fixture, "pelmoxForecast", last);
    inputs.systemForecast = forecastFrom(fixture, "systemForecast", last);
    inputs.samples = PowerSampleList(samples);
    return inputs;
}

ComponentPowerChartInputs componentPowerInputs(const json& fixture) {
    ComponentPowerChartInputs inputs;
    inputs.samples = PowerSampleList(componentPowerSamples(fixture));
    inputs.compact = field<bool>(fixture, "compact", false);
    if (fixture.contains("rails") && !fixture.at("rails").is_null()) {
        const json& rails = fixture.at("rails");
        // Filled by position, so the order has to follow the struct's fields. A swap would still
        // compile, as the values all have the same type.
        inputs.systemPowerRails = SystemPowerRails{
            optionalDouble(rails, "systemTotalWatts"), optionalDouble(rails, "batteryWatts"),
            optionalDouble(rails, "dcInWatts"), optionalDouble(rails, "thunderboltLeftWatts"),
            optionalDouble(rails, "thunderboltRightWatts"), optionalDouble(rails, "pdBrightnessWatts")};
    }
    inputs.averageWatts = optionalDouble(fixture, "averageWatts");
    inputs.sessionEnergy_Wh = field<double>(fixture, "sessionEnergyWh", 0);
    inputs.lifetimeEnergy_Wh = optionalDouble(fixture, "lifetimeEnergyWh");
    // A null or missing field leaves the default of the inputs in place, so a fixture can tell not
    // known from false.
    if (fixture.contains("batteryIsCharging") && !fixture.at("batteryIsCharging").is_null()) {
        inputs.batteryIsCharging = field<bool>(fixture, "batteryIsCharging", false);
    }
    if (fixture.contains("forecast") && !fixture.at("forecast").is_null()) {
        // Keyed by the names used in the fixture, which are not checked here. An empty object
        // gives an empty map, which is not the same as no forecast.
        std::map<std::string, ForecastReadout> forecast;
        for (const auto& [key, readout] : fixture.at("forecast").items()) {
            forecast[key] = ForecastReadout{field<std::string>(readout, "headline", ""), std::nullopt,
                                            optionalDouble(readout, "deltaPct")};
        }
        inputs.forecast = std::move(forecast);
    }
    return inputs;
}

PowerFlowChartInputs powerFlowInputs(const json& fixture) {
    PowerFlowChartInputs inputs;
    inputs.samples = PowerSampleList(powerFlowSamples(fixture));
    inputs.compact = field<bool>(fixture, "compact", false);
    inputs.systemVoltageMv = optionalInt(fixture, "systemVoltageMv");
    inputs.systemCurrentMa = optionalInt(fixture, "systemCurrentMa");
    if (fixture.contains("forecast") && !fixture.at("forecast").is_null()) {
        const json& forecast = fixture.at("forecast");
        inputs.forecast = ForecastReadout{field<std::string>(forecast, "headline", ""), std::nullopt, std::nullopt};
        // Assigned only if the key exists, so an absent detail stays unset while "" gives an empty
        // one. Null throws here, unlike for the forecast itself.
        if (forecast.contains("detail")) inputs.forecast->detail = field<std::string>(forecast, "detail", "");
    }
    return inputs;
}

std::unique_ptr<QWidget> chartFromFixture(const json& fixture, GalleryWorkspace& workspace) {
    const auto chart = field<std::string>(fixture, "chart", "");
    // Checked before the settings are touched, so an unknown or missing chart name throws without
    // changing the workspace.
    if (chart != "batteryLevel" && chart != "componentPower" && chart != "powerFlow") {
        throw std::runtime_error("chart fixture: unknown chart \"" + chart + "\"");
    }
    // All three settings are written on each call, defaults included, so values from an earlier
    // fixture don't carry over. This comes before the view is made, so it is built with the
    // fixture's settings.
    workspace.settings().settings.modify([&](PelmoxSettings& settings) {
        settings.setShowIdleTimeOnGraphs(field<bool>(fixture, "showIdleTime", true));
        settings.chartStackedComponents = field<bool>(fixture, "stacked", false);
        settings.chartSmoothing = field<bool>(fixture, "smoothing", true);
    });
    if (chart == "componentPower") {
        auto* view = new ComponentPowerChartView(workspace.settings());
        view->setInputs(componentPowerInputs(fixture));
        if (fixture.contains("isolated") && !fixture.at("isolated").is_null()) {
            view->setIsolation(field<std::string>(fixture, "isolated", ""));
        }
        return framed(fixture, view);
    }
    if (chart == "powerFlow") {
        auto* view = new PowerFlowChartView(workspace.settings());
        view->setInputs(powerFlowInputs(fixture));
        return framed(fixture, view);
    }
    // What remains is "batteryLevel", since the check at the top lets no other name through.
    auto* view = new BatteryLevelChartView(workspace.settings());
    view->setInputs(batteryLevelInputs(fixture));
    return framed(fixture, view);
}

json readFixture(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    try {
        return json::parse(in);
    } catch (const json::exception& error) {
        // The parser's message says where in the text it failed but not in which file, so the path
        // is put in front.
        throw std::runtime_error(file.string() + ": " + error.what());
    }
}

// The file is read here, so a missing or malformed one fails when the entry is made. Bad segments
// or an unknown chart show up later, when the entry is built into a widget. The name is the file
// name without its extension, as in "idle-gap" for "idle-gap.json".
GalleryEntry chartFixtureEntry(const std::filesystem::path& file) {
    const json fixture = readFixture(file);
    // The fixture is captured by value because the local is gone by the time the entry is called,
    // and the entry may be called more than once.
    return {file.stem().string(), field<std::string>(fixture, "description", "Chart fixture"), 2,
            [fixture](GalleryWorkspace& workspace) { return chartFromFixture(fixture, workspace); }};
}

std::filesystem::path chartFixtureDirectory() { return PELMOX_GALLERY_FIXTURE_DIR; }

}  // namespace pelmox::gallery
