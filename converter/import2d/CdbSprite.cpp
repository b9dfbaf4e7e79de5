/*
 * Loads sprite frames from images, packs their pieces into shared texture pages and writes the
 * sprite's records for the target machine. AddFrame loads one image, keeps the first frame's
 * attach points and cuts large frames into tiles. AddPiece places each tile on the first
 * CdbSpriteTexture in the database that accepts it, or on a new one, and records its edges around
 * the hot point and its texture coordinates. At dump time WriteSpriteBatch numbers the pages a
 * sprite uses, writes the frames, the page pointer table and the batch record, which Dump, CdbLogo
 * and CdbFont extend. PageWord and PageCount are shared by every sprite and name new pages.
 */
#include "converter/import2d/CdbSprite.h"

#include "converter/core/CDatabase.h"
#include "converter/core/CZelWriter.h"
#include "converter/core/ConsoleOutput.h"
#include "converter/import2d/CdbSpriteTexture.h"
#include "converter/import2d/ScriptImage.h"
#include "converter/import3d/CdbAnimation.h"
#include "converter/import3d/RecordOut.h"
#include "core/output/ZOutput.h"
#include "engine/include/ZelFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace {

enum { Ps2Target = 1, PcxTarget = 3 };

} // namespace

// Together these make new page labels unique within a run: PageCount only grows, by one per page
// made.
unsigned long CdbSprite::PageWord = 0;
unsigned long CdbSprite::PageCount = 0;

CdbSprite::CdbSprite(const char* label, CDatabase* database) : CdbElement(label, database) {}

void CdbSprite::Fatal(const char* format, ...) const
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Place and CurrentFile prefix the message, each followed by " : " only when set, so place P
    // and file F give "P : F : text". Text beyond 1023 characters is cut.
    vbail("%s%s%s%s%s\n", Place.c_str(), Place.empty() ? "" : " : ", CurrentFile.c_str(),
          CurrentFile.empty() ? "" : " : ", text);
}

void CdbSprite::CreateAnimation(bool loop)
{
    // AddFrame fills this animation's keys, so it must exist before the frames are added for them
    // to be timed.
    Animation = new CdbSimpleAnimation((std::string(GetLabel()) + "_Animation").c_str(), GetDatabase());
    Animation->Loop = loop ? 1 : 0;
}

void CdbSprite::AddFrame(const char* fileName, int frameNumber, float startTime, float duration)
{
    CurrentFile = fileName;
    // Frames must arrive numbered 0, 1, 2 and so on, in order; FrameCount is the next number
    // expected.
    if (frameNumber != FrameCount)
        Fatal("Specified sprite frame %d doesn't match next\navaiable frame # (%d) in sprite %s", frameNumber,
              FrameCount, GetLabel());
    // The engine draws a frame from its first piece on while the pieces say the next one
    // follows, so a key names the frame's first piece.
    if (Animation)
        Animation->Keys.push_back({startTime, duration, static_cast<int>(Pieces.size())});
    // AddImage is given this format, so the format in force when the frame is read decides which
    // pages its pieces may share.
    Specifier = GetDatabase()->CurrentFormat;
    CzBitmap image;
    LoadScriptImage(image, fileName, Place);
    PullControlPoints(image, true);
    // The record holds one list of attach points: the first frame's.
    if (FrameCount++ == 0)
        AttachPoints.assign(ControlPoints.begin() + 1, ControlPoints.end());

    const int width = image.GetWidth(), height = image.GetHeight();
    if (width <= MaxPieceSide && height <= MaxPieceSide) {
        AddPiece(image, 0, 0, false);
        return;
    }
    // Tiles row by row, each but the last marked as continued by the next piece.
    for (int y = 0; y < height; y += MaxPieceSide)
        for (int x = 0; x < width; x += MaxPieceSide) {
            CzBitmap tile;
            // If MaxPieceSide were 256, a 300 by 200 image would give a 256 by 200 tile at (0,0)
            // flagged as continued, and a 44 by 200 tile at (256,0) that ends the frame.
            image.CopyRegion(tile, x, y, std::min(MaxPieceSide, width - x), std::min(MaxPieceSide, height - y));
            const bool last = y + MaxPieceSide >= height && x + MaxPieceSide >= width;
            AddPiece(tile, x, y, !last);
        }
}

void CdbSprite::AddPiece(CzBitmap& piece, int offsetX, int offsetY, bool renderNext)
{
    float coordinates[4] = {};
    CdbSpriteTexture* page = nullptr;
    CDatabase* database = GetDatabase();
    // First fit: elements are tried in database order, and the first page whose AddImage accepts
    // the piece keeps it and fills coordinates.
    for (int i = 0; i < database->GetSize() && !page; ++i) {
        auto* candidate = dynamic_cast<CdbSpriteTexture*>((*database)[i]);
        if (candidate && candidate->AddImage(piece, coordinates, Specifier))
            page = candidate;
    }
    if (!page) {
        char label[64];
        // New labels join the two shared counters in hex, eight digits each.
        snprintf(label, sizeof label, "_SpriteTexture_%08lX_%08lX", PageWord, PageCount++);
        page = new CdbSpriteTexture(label, database);
        if (!page->AddImage(piece, coordinates, Specifier))
            Fatal("Assumed we could ALWAYS add a sprite element to a blank texture,\nand it didn't happen.\nThis is "
                  "an internal tool error.");
    }
    database->MoveElement(page, this);

    const ControlPoint& hot = ControlPoints.front();
    SpriteFramePiece entry;
    entry.Page = page->GetLabel();
    entry.RenderNext = renderNext ? 1 : 0;
    // Edges are relative to the hot point. With hot point (10,20), a 44 by 200 tile at (256,0)
    // gets Left 246, Top -20, Right 290 and Bottom 180.
    entry.Left = -static_cast<float>(hot.x - offsetX);
    entry.Top = -static_cast<float>(hot.y - offsetY);
    entry.Right = entry.Left + piece.GetWidth();
    entry.Bottom = entry.Top + piece.GetHeight();
    // AddImage fills coordinates in the order left, top, right, bottom.
    entry.uL = coordinates[0];
    entry.vT = coordinates[1];
    entry.uR = coordinates[2];
    entry.vB = coordinates[3];
    VerbosePrintf(3, "  Allocated to texture %s\n  TexCoords = %g %g %g %g\n  LTRB = %g %g %g %g\n", entry.Page.c_str(),
                  entry.uL, entry.vT, entry.uR, entry.vB, entry.Left, entry.Top, entry.Right, entry.Bottom);
    Pieces.push_back(entry);
}

void CdbSprite::WriteFrames(CZelWriter& writer)
{
    const unsigned long target = GetDatabase()->TargetMachine;
    // Targets above 3 are refused. Target 1 takes the packet form; the others get one record per
    // piece.
    if (target > PcxTarget)
        Fatal("Unknown Target Machine type");
    if (target == Ps2Target) {
        WritePS2Frames(writer);
        return;
    }
    const bool bilinear = CFormatSpecifier::Value(Specifier.Filter);
    const std::string label = GetLabel();
    // Coordinates are written as fractions times 4096, with b added when filtering is off: uL 0.5
    // gives 2048 with bilinear filtering and 2055 without.
    const float b = bilinear ? 0.0f : 7.0f;
    for (size_t i = 0; i < Pieces.size(); ++i) {
        const SpriteFramePiece& p = Pieces[i];
        char symbol[512];
        // The first piece's symbol, label_Frames_000, is the one the batch record's pFrames points
        // at, so the pieces must stay in this order.
        snprintf(symbol, sizeof symbol, "%s_Frames_%03d", label.c_str(), static_cast<int>(i));
        RecordOut frame(writer, "SpriteFrame", symbol, false);
        frame.Unsigned("Flags", p.RenderNext ? Constant("SPRITE_RENDER_NEXT") : 0);
        frame.Signed("TextureIndex", p.TextureIndex);
        WriteEdges(frame, p);
        frame.Float("LeftCoord", p.uL * 4096 + b);
        frame.Float("RightCoord", p.uR * 4096 + b);
        frame.Float("TopCoord", p.vT * 4096 + b);
        frame.Float("BottomCoord", p.vB * 4096 + b);
    }
}

void CdbSprite::WriteEdges(RecordOut& frame, const SpriteFramePiece& p) const
{
    // Edges are pixel positions times the scale, in sixteenths: Left 246 at XScale 1 becomes 3936.
    frame.Float("Left", p.Left * XScale * 16);
    frame.Float("Right", p.Right * XScale * 16);
    frame.Float("Top", p.Top * YScale * 16);
    frame.Float("Bottom", p.Bottom * YScale * 16);
}

// The console takes all frames in one packet: a header, the frames in quadwords, and the
// texture number of each frame in a table of its own behind them.
void CdbSprite::WritePS2Frames(CZelWriter& writer)
{
    const std::string label = GetLabel();
    const std::string indexTable = label + "_TextureIndicies";
    const unsigned long pieces = static_cast<unsigned long>(Pieces.size());
    {
        // The header takes the label_Frames_000 symbol, so on this target the batch's pFrames
        // points at the header rather than at the first frame.
        RecordOut header(writer, "PS2_DMA_Header", (label + "_Frames_000").c_str(), false, 16);
        // The tag counts the frames' total size in 16-byte units, the byte total shifted right by
        // four, ORed with the tag constant.
        header.Unsigned("DMATag", (TypeSize("PS2SpriteFrame") * pieces) >> 4 | Constant("PS2_DMA_TAG_SPRITE_FRAME"));
        header.Pointer("pSpriteFrameIndex", indexTable);
        header.Unsigned("VIFTag", Constant("PS2_VIF_TAG_RHU_NOP"));
        header.Unsigned("Data", (pieces * 2) << Constant("PS2_VIF_NUM_SHIFT") | Constant("PS2_VIF_TAG_SPRITE_FRAME"));
    }
    const double b = CFormatSpecifier::Value(Specifier.Filter) ? 0.0 : 8.0;
    // The value is floored, then offset: 0.5 gives 2048 with filtering and 2056 without.
    auto coordinate = [b](float value) { return static_cast<unsigned long>(b + std::floor(4096.0 * value)); };
    std::vector<unsigned short> pages;
    for (const SpriteFramePiece& p : Pieces) {
        RecordOut frame(writer, "PS2SpriteFrame", nullptr, false, 16);
        WriteEdges(frame, p);
        unsigned long left = coordinate(p.uL);
        if (p.RenderNext)
            left = (left & ~3ul) | Constant("SPRITE_RENDER_NEXT");
        frame.Unsigned("LeftCoord", left, "unsigned short");
        frame.Unsigned("RightCoord", coordinate(p.uR), "unsigned short");
        frame.Unsigned("TopCoord", coordinate(p.vT), "unsigned short");
        frame.Unsigned("BottomCoord", coordinate(p.vB), "unsigned short");
        pages.push_back(static_cast<unsigned short>(p.TextureIndex));
    }
    writer.DefineSymbol(indexTable.c_str(), nullptr, false, 0);
    // There is one two-byte entry per piece, in piece order, under the label the header's
    // pSpriteFrameIndex names.
    writer.WriteData(pages.data(), 2, pieces, "texture numbers");
}

RecordOut CdbSprite::WriteSpriteBatch(CZelWriter& writer, const char* typeName)
{
    VerbosePrintf(2, "\nCdbSprite::Dump() : %s\n", GetLabel());
    // A sprite without frames would point at frames that are never written.
    if (Pieces.empty())
        Fatal("Sprite %s has no frames", GetLabel());
    std::vector<std::string> pages;
    // Each distinct page label gets the next index in the order first seen, and pieces on the same
    // page share it: pages A, B, A give indices 0, 1, 0 and the list A, B. This must come before
    // WriteFrames, which writes TextureIndex.
    for (SpriteFramePiece& piece : Pieces) {
        auto found = std::find(pages.begin(), pages.end(), piece.Page);
        piece.TextureIndex = static_cast<long>(found - pages.begin());
        if (found == pages.end())
            pages.push_back(piece.Page);
    }
    WriteFrames(writer);
    const std::string label = GetLabel();
    writer.DefineSymbol((label + "_Textures").c_str(), nullptr, false, 0);
    // One pointer per distinct page, in index order, so a piece's TextureIndex picks its entry in
    // this table.
    for (const std::string& page : pages)
        writer.AddPointerFixup(page.c_str(), "sprite texture page");

    const CFormatSpecifier& f = Specifier;
    unsigned long flags = 0;
    if (CFormatSpecifier::Value(f.ZBuffer))
        flags |= Constant("SPRITE_BATCH_ZBUFFER");
    if (CFormatSpecifier::Value(f.ZWrite))
        flags |= Constant("SPRITE_BATCH_ZWRITES");
    // Alpha compare takes precedence over alpha blending, and a screen sprite never also gets
    // scale by view.
    if (f.IsAlpha1())
        flags |= Constant("SPRITE_BATCH_ALPHA_CMP");
    else if (f.IsAlpha())
        flags |= Constant("SPRITE_BATCH_ALPHA");
    if (CFormatSpecifier::Value(f.Additive))
        flags |= Constant("SPRITE_BATCH_ADDITIVE");
    if (CFormatSpecifier::Value(f.Filter))
        flags |= Constant("SPRITE_BATCH_BILINEAR");
    if (CFormatSpecifier::Value(f.Screen))
        flags |= Constant("SPRITE_BATCH_SCREEN_SPRITE");
    else if (CFormatSpecifier::Value(f.ViewScale))
        flags |= Constant("SPRITE_BATCH_SCALE_BY_VIEW");
    if (CFormatSpecifier::Value(f.SortAlpha))
        flags |= Constant("SPRITE_SORT_ALPHA");
    if (CFormatSpecifier::Value(f.SortSolid))
        flags |= Constant("SPRITE_SORT_SOLID");

    // The record follows the frames and the page table. It is returned so callers add their own
    // fields after the batch fields, as Dump and CdbFont::Dump do.
    RecordOut record(writer, typeName, GetLabel(), true);
    record.Unsigned("SpriteData.Flags", flags);
    record.Signed("SpriteData.NumFrames", static_cast<long>(Pieces.size()));
    record.Signed("SpriteData.NumTextures", static_cast<long>(pages.size()));
    record.Pointer("SpriteData.pTextures", label + "_Textures");
    record.Pointer("SpriteData.pFrames", label + "_Frames_000");
    return record;
}

void CdbSprite::Dump(CZelWriter& writer)
{
    RecordOut record = WriteSpriteBatch(writer, "CSprite");
    record.Signed("BoxFrameNo", -1);
    record.Signed("NumAttachPoints", static_cast<long>(AttachPoints.size()));
    // An empty label is passed when CreateAnimation was never called.
    record.Pointer("pAnimation", Animation ? Animation->GetLabel() : "");
    // The attach points follow as unnamed records, one per entry in AttachPoints, in the first
    // frame's order.
    for (const ControlPoint& attach : AttachPoints) {
        RecordOut point(writer, "AttachPoint", nullptr, false);
        point.Signed("X", attach.x);
        point.Signed("Y", attach.y);
    }
}

void CdbLogo::Dump(CZelWriter& writer)
{
    VerbosePrintf(2, "\nCZelLogo::Dump() : %s\n", GetLabel());
    // A logo is the batch record alone, with no attach point or animation fields.
    WriteSpriteBatch(writer, "CLogo");
}
