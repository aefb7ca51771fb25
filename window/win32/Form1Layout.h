#pragma once

namespace ruvodavedor {

// Where everything sits, in twips (1440 to the inch, so 15 to a pixel at
// 96 DPI): the unit scales with the monitor's DPI without rounding up front.
struct TwipRect {
    int left;
    int top;
    int width;
    int height;
};

inline constexpr int kTwipsPerInch = 1440;

inline constexpr int kClientWidthTwips = 6675;
inline constexpr int kClientHeightTwips = 4860;

inline constexpr TwipRect kText1Place{360, 240, 1815, 3975};
inline constexpr TwipRect kText2Place{4080, 240, 1815, 4095};
inline constexpr TwipRect kCommand1Place{2640, 1320, 1095, 375};

// The controls' ids; neither IDOK (1) nor IDCANCEL (2), which the dialog
// keyboard handling sends of its own.
enum ControlId : int { kText1Id = 101, kText2Id = 102, kCommand1Id = 103 };

} // namespace ruvodavedor
