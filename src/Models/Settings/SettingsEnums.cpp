/*
 * Holds the fixed figures behind three settings: the text scale's factor, its Dynamic Type size
 * and a region's carbon intensity. Each is a plain switch without state. The return after a switch
 * covers only values outside the enumeration and repeats the middle scale or the US average.
 */
#include "Models/Settings/SettingsEnums.h"

namespace pelmox {

double multiplier(TextScale scale) {
    switch (scale) {
        case TextScale::xxs:
            return 0.9;
        case TextScale::xs:
            return 0.94;
        case TextScale::s:
            return 0.97;
        case TextScale::m:
            // The neutral step: 13-point text stays at 13, while xxl makes it 15.6.
            return 1.0;
        case TextScale::l:
            return 1.05;
        case TextScale::xl:
            return 1.11;
        case TextScale::xxl:
            return 1.2;
    }
    return 1.0;
}

DynamicTypeSize dynamicTypeSize(TextScale scale) {
    switch (scale) {
        case TextScale::xxs:
            return DynamicTypeSize::xSmall;
        case TextScale::xs:
            return DynamicTypeSize::small;
        case TextScale::s:
            return DynamicTypeSize::medium;
        case TextScale::m:
            // Large is the system's standard Dynamic Type size, so m is neutral here as well.
            return DynamicTypeSize::large;
        case TextScale::l:
            return DynamicTypeSize::xLarge;
        case TextScale::xl:
            return DynamicTypeSize::xxLarge;
        case TextScale::xxl:
            return DynamicTypeSize::xxxLarge;
    }
    return DynamicTypeSize::large;
}

// Grams per kilowatt-hour, so 10 kWh at the UK figure of 180 makes 1800 g.
double gCO2perKWh(CarbonRegion region) {
    switch (region) {
        case CarbonRegion::usAverage:
            return 370;
        case CarbonRegion::euAverage:
            return 230;
        case CarbonRegion::ukAverage:
            return 180;
        case CarbonRegion::australiaAverage:
            return 510;
        case CarbonRegion::indiaAverage:
            return 700;
        case CarbonRegion::chinaAverage:
            return 540;
    }
    return 370;
}

}  // namespace pelmox
