#pragma once
// The oracle of terrain heights, shared by the map's tests and render_terrain_bench: the map's
// triangles written out plainly, one branch per triangle, with the same operations in the same
// order as the engine's query, so that the two must agree to the bit.
#include <cmath>

#include "engine/render/CRendMap.h"

inline float PlainTriangleHeight(const BackgroundBatch& m, const CVector& p, CVector& normal)
{
    auto clamp = [](float f, int cells, int& index, float& fraction) {
        if (std::signbit(f))
            index = 0, fraction = 0.0f;
        else if (!(f < float(cells - 1)))
            index = cells - 2, fraction = 1.0f;
        else
            index = int(f), fraction = f - float(index);
    };
    auto at = [&m](int c, int r) -> const BasicCell& {
        return *reinterpret_cast<const BasicCell*>(reinterpret_cast<const unsigned char*>(m.pMapCells) +
                                                   r * m.MapRowSize + c * m.CellSize);
    };
    int c, r;
    float fx, fy;
    clamp((p.x - m.Origin.x) * m.ooTileWidth, m.MapWidth, c, fx);
    clamp((p.y - m.Origin.y) * m.ooTileWidth, m.MapHeight, r, fy);
    const BasicCell& cell = at(c, r);
    normal = CVector(static_cast<signed char>(cell.VertNormal & 0xFF) * 0.007874016f,
                     static_cast<signed char>(cell.VertNormal >> 8 & 0xFF) * 0.007874016f,
                     static_cast<signed char>(cell.VertNormal >> 16 & 0xFF) * 0.007874016f);
    const int h00 = cell.Height, h10 = at(c + 1, r).Height, h01 = at(c, r + 1).Height, h11 = at(c + 1, r + 1).Height;
    float h;
    if (cell.Flags & rhu::BACKGROUND_FLIP_SPLIT)
        h = fx > fy ? h00 + fx * float(h10 - h00) + fy * float(h11 - h10)
                    : h00 + fx * float(h11 - h01) + fy * float(h01 - h00);
    else if (fx + fy < 1.0f)
        h = h00 + fx * float(h10 - h00) + fy * float(h01 - h00);
    else
        h = h11 + (1.0f - fx) * float(h01 - h11) + (1.0f - fy) * float(h10 - h11);
    return h * 0.0625f + 0.0f;
}
