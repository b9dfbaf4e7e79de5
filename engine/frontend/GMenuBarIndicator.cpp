/*
 * Draws a menu item's value as a bar. The constructor builds a second render instance, BarRender,
 * beside the item's own graphic. Redraw recomputes the bar's far corner from FillFraction whenever
 * the item is redrawn. SetRange and SetValue redraw only while the item is displayed, so a hidden
 * bar picks up its new value when it is next shown. BarRender sits in a union, so it is
 * constructed and destroyed by hand, under the same EditableEvaluation test in the constructor and
 * the destructor.
 */
#include "engine/frontend/GMenuBarIndicator.h"

#include <new>

#include "engine/frontend/CRendBarIndicator.h"
#include "engine/render/CRendTexture.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GMenuBarIndicator, 0x80008000, PEER_NOT_ACTS_ON_GAME)

GMenuBarIndicator::GMenuBarIndicator()
{
    if (EditableEvaluation != 0)
        return;
    // An all-zero colour is read as unset and becomes opaque white; any other colour is kept, even
    // one with zero alpha.
    if (Color.x == 0.0f && Color.y == 0.0f && Color.z == 0.0f && Color.w == 0.0f)
        Color = CVector4(1.0f, 1.0f, 1.0f, 1.0f);
    new (&BarRender) CRender();
    BarRender.Attach(&ItemPos, &BarCorner, &Color, nullptr);
    BarRender.SetParent(this);
    BarRender.Attach(&CRendBarIndicator::BuiltIn(), 0);
    BarRender.SetPriority(0x8000);
    BarRender.SetViewport(static_cast<short>(Viewport));
    // The bar copies the item's own sort modifier, and SetSortModifier and Redraw copy it again
    // after the base class changes it, so the bar always sorts with the item graphic.
    BarRender.SetSortModifier(Render.GetSortModifier());
    Redraw();
}

GMenuBarIndicator::~GMenuBarIndicator()
{
    if (EditableEvaluation == 0)
        BarRender.~CRender();
}

int GMenuBarIndicator::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GMenuItem::SpecifyEditable(cursor);
    AddEditable(cursor, "Current", "float", Current);
    AddEditable(cursor, "Empty", "float", Empty);
    AddEditable(cursor, "Full", "float", Full);
    AddEditable(cursor, "pTexture", "CRendTexture *", pTexture);
    AddEditable(cursor, "Color.Red", "float", Color.x);
    AddEditable(cursor, "Color.Green", "float", Color.y);
    AddEditable(cursor, "Color.Blue", "float", Color.z);
    AddEditable(cursor, "Color.Alpha", "float", Color.w);
    return count + 8;
}

void GMenuBarIndicator::SetRange(float empty, float full)
{
    Empty = empty;
    Full = full;
    if (Is(MENUITEM_DISPLAYED))
        Redraw();
}

void GMenuBarIndicator::SetValue(float current)
{
    Current = current;
    if (Is(MENUITEM_DISPLAYED))
        Redraw();
}

float GMenuBarIndicator::FillFraction() const
{
    if (Full == Empty)
        return 0.0f;
    // Empty 0, Full 50 and Current 20 give 0.4, and Current 60 gives 1.2, clamped to 1. A reversed
    // range also works: Empty 100, Full 0 and Current 25 give 0.75.
    const float f = (Current - Empty) / (Full - Empty);
    return f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
}

void GMenuBarIndicator::SetSortModifier(int modifier)
{
    GMenuItem::SetSortModifier(modifier);
    BarRender.SetSortModifier(Render.GetSortModifier());
}

void GMenuBarIndicator::Redraw()
{
    GMenuItem::Redraw();
    if (!Is(MENUITEM_DISPLAYED)) {
        BarRender.Unlink();
        return;
    }
    BarRender.SetSortModifier(Render.GetSortModifier());
    BarRender.Attach(Render.GetMaterialList());
    const float f = FillFraction();
    ItemPos.z = 0.0f;
    // The corner's x is cut to whole pixels, so f 0.4 on a 101-wide item gives ItemPos.x + 40. The
    // z component carries f itself.
    BarCorner = CVector(ItemPos.x + float(int(f * Size.x)), ItemPos.y + Size.y, f);
    if (!BarRender.IsLinked())
        BarRender.Link();
}
