#pragma once
// The chart types of "CT": the list the user picks from, in its order, and what Qt
// Charts draws for each. 3-D kinds are drawn as their 2-D form; a number not listed
// (a hand-edited document) is drawn as bars.

#include <cstdlib>

enum class ChartShape { Bars, Lines, Areas, Steps, Combination, Pies };

struct ChartKind {
    const char* key;
    const char* title;
    ChartShape shape;
};

inline constexpr ChartKind kChartKinds[] = {
    {"0", "3dBar", ChartShape::Bars},
    {"1", "2dBar", ChartShape::Bars},
    {"2", "3dLine", ChartShape::Lines},
    {"3", "2dLine", ChartShape::Lines},
    {"4", "3dArea", ChartShape::Areas},
    {"5", "2dArea", ChartShape::Areas},
    {"6", "3dStep", ChartShape::Steps},
    {"7", "2dStep", ChartShape::Steps},
    {"8", "3dCombination", ChartShape::Combination},
    {"9", "2dCombination", ChartShape::Combination},
    {"14", "3dPie", ChartShape::Pies},
    {"16", "2dPie", ChartShape::Pies},
};

inline ChartShape ChartShapeOf(int type)
{
    for (const ChartKind& kind : kChartKinds)
        if (std::atoi(kind.key) == type)
            return kind.shape;
    return ChartShape::Bars;
}
