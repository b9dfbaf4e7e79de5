// Usage: frontend_menu_bench [FRAMES]
// A menu of 50 and of 500 items, each with a sentence word-wrapped into its box, laid out and
// drawn every frame: the item's layout (wrap, per-line position codes, the text handed to its
// text instance) and the font's glyph records, as a frame draws them, with one text in ten or
// every text changing each frame. The peer keeps a menu of its own: an item whose text changes
// is wrapped the plain way (words split into strings, lines built by string concatenation,
// widths from a table) and its glyphs placed again, the others keep what they had, as ours do.
// After each case both sides' glyph positions are compared. Prints microseconds per frame and per
// item for both sides and their ratio; the per-item cost at 50 and 500 items shows whether the
// cost is linear.
#include <stdio.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "../../BenchStats.h"
#include "engine/frontend/GMenuItem.h"
#include "engine/render/CzFont.h"

namespace {

const char* const kSentences[] = {
    "Start a new campaign with the default settings and the tutorial switched on",
    "Load one of the games saved before, from any of the profile's slots",
    "Change how the game looks and sounds, and which keys move the camera",
    "Leave the game and return to the desktop without saving anything more",
};
const float kBoxWidth = 180.0f;

// Every glyph 8 pixels wide, spaces 4, lines 10 high: a font built in place.
struct BenchFont {
    BenchFont()
    {
        font = new (storage) CzFont();
        for (int c = 0; c < 256; ++c)
            font->ASCII2Frame[c] = 0xFF;
        for (int c = 33; c < 127; ++c) {
            font->ASCII2Frame[c] = static_cast<unsigned char>(frames.size());
            frames.push_back(SpriteFrame{0, 0, 0, 8 * 16, 0, 10 * 16, 0, 4096, 0, 4096});
        }
        font->SpriteData = SpriteBatch{0, static_cast<unsigned short>(frames.size()), 0, nullptr, frames.data()};
        font->SpaceSize = 4;
        font->Kerning = 0;
        font->Height = 10;
        font->Leading = 10;
    }
    std::vector<SpriteFrame> frames;
    alignas(8) unsigned char storage[sizeof(CzFont)];
    CzFont* font;
};

struct Records {
    SpriteDrawRecord glyphs[kFontRecordRoom];
};

std::vector<GMenuItem*> BuildMenu(int count, CzFont* font, std::vector<std::vector<unsigned long>>& data)
{
    std::vector<GMenuItem*> items;
    for (int i = 0; i < count; ++i) {
        // Creation data as the converter writes it: name key, 16-bit length, index, kind, value.
        auto field = [](std::vector<unsigned long>& out, const char* name, unsigned long value) {
            out.push_back(CCRC32::GetCRC(name));
            out.push_back(4); // length 4, index 0, kind 0
            out.push_back(value);
        };
        std::vector<unsigned long> words;
        float width = kBoxWidth, height = 1000.0f;
        unsigned long w, h;
        memcpy(&w, &width, 4);
        memcpy(&h, &height, 4);
        field(words, "Size.X", w);
        field(words, "Size.Y", h);
        field(words, "TextFormat", 3);
        field(words, "pFont", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(font)));
        field(words, "pText", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(kSentences[i % 4])));
        words.push_back(0);
        data.push_back(words);
        items.push_back(static_cast<GMenuItem*>(
            GObject::Create(GMenuItem::ClassId, HGOBJECT(0), reinterpret_cast<EditableFillData*>(data.back().data()))));
    }
    return items;
}

// Whether item i gets a new text in this frame: every item, or one in ten.
bool Changes(size_t i, int frame, int every) { return i % size_t(every) == size_t(frame % every); }

// Keeps the compiler from dropping a frame's result.
volatile const void* g_Sink;
void DoNotDrop(const void* result) { g_Sink = result; }

// Ours: each item is asked to lay its text out again and the font gives the glyphs it draws,
// as a frame's draw of the text instance does. Both keep their last layout while nothing it
// depends on changed, so the share of texts that change sets the cost.
void OurFrame(std::vector<GMenuItem*>& items, CzFont* font, int frame, int every)
{
    for (size_t i = 0; i < items.size(); ++i) {
        GMenuItem* item = items[i];
        if (Changes(i, frame, every))
            item->SetText(kSentences[(i + size_t(frame)) % 4]);
        item->ReformatText(nullptr);
        const SpriteDrawRecord* glyphs = nullptr;
        font->LaidOut(&item->GetTextRender(), glyphs);
        DoNotDrop(glyphs);
    }
}

// The peer: a menu of its own, each item holding its text and its laid-out glyphs. An item whose
// text changes is wrapped the plain string way (words split into strings, lines built by string
// concatenation, widths from a table) and its glyphs placed again; the others keep theirs, as
// ours keep their layout.
struct PeerItem {
    const char* text = nullptr;
    std::vector<SpriteDrawRecord> glyphs;
};

struct PeerFont {
    explicit PeerFont(CzFont* font) : font(font)
    {
        for (int c = 0; c < 256; ++c)
            widths[c] = font->GetCharWidth(char(c));
    }
    CzFont* font;
    int widths[256];
};

std::string PeerWrap(const char* source, const PeerFont& font)
{
    std::vector<std::string> words;
    std::string word;
    for (const char* p = source; *p; ++p) {
        if (*p == ' ') {
            words.push_back(word);
            word.clear();
        } else {
            word += *p;
        }
    }
    words.push_back(word);
    std::string text, line;
    for (const std::string& next : words) {
        std::string candidate = line.empty() ? next : line + " " + next;
        int width = 0;
        for (char c : candidate)
            width += font.widths[static_cast<unsigned char>(c)];
        if (width > int(kBoxWidth) && !line.empty()) {
            text += line + "\n";
            line = next;
        } else {
            line = candidate;
        }
    }
    return text + line;
}

void PeerPlace(PeerItem& item, const PeerFont& font, const CVector4* colour)
{
    const std::string text = PeerWrap(item.text, font);
    item.glyphs.clear();
    float x = 0, y = 0;
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\n') {
            x = 0;
            y += float(font.font->Leading);
        } else if (c == ' ') {
            x += float(font.widths[c]);
        } else {
            item.glyphs.push_back(SpriteDrawRecord{font.font->ASCII2Frame[c], 0, x, y, 0, 1.0f, colour});
            x += float(font.widths[c]);
        }
    }
    if (!item.glyphs.empty())
        item.glyphs.back().Flags |= SPRITE_RECORD_LAST;
}

void PeerFrame(std::vector<PeerItem>& items, const PeerFont& font, const CVector4* colour, int frame, int every)
{
    for (size_t i = 0; i < items.size(); ++i) {
        PeerItem& item = items[i];
        if (Changes(i, frame, every)) {
            item.text = kSentences[(i + size_t(frame)) % 4];
            PeerPlace(item, font, colour);
        }
        const SpriteDrawRecord* glyphs = item.glyphs.data();
        DoNotDrop(glyphs);
    }
}

// Both sides must have placed every glyph of every item in the same spot.
bool SameGlyphs(std::vector<GMenuItem*>& ours, std::vector<PeerItem>& peer, CzFont* font)
{
    for (size_t i = 0; i < ours.size(); ++i) {
        const SpriteDrawRecord* glyphs = nullptr;
        const int count = font->LaidOut(&ours[i]->GetTextRender(), glyphs);
        bool same = size_t(count) == peer[i].glyphs.size();
        for (int g = 0; same && g < count; ++g) {
            const SpriteDrawRecord& a = glyphs[g];
            const SpriteDrawRecord& b = peer[i].glyphs[size_t(g)];
            same = a.Frame == b.Frame && a.Flags == b.Flags && a.x == b.x && a.y == b.y;
        }
        if (!same) {
            fprintf(stderr, "item %zu: the two sides placed its glyphs differently (%d against %zu glyphs)\n", i, count,
                    peer[i].glyphs.size());
            return false;
        }
    }
    return true;
}

template <class F> double MicrosecondsPerFrame(int frames, F&& frame)
{
    BenchTimes times;
    for (int run = 0; run < 5; ++run)
        times.Add(TimeOnce([&] {
            for (int i = 0; i < frames; ++i)
                frame(i);
        }));
    return times.Median() / frames * 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 200;
    GObject::InitEditableInfo();
    BenchFont font;
    const PeerFont peerFont(font.font);
    printf("menu layout and glyph layout per frame (%d frames, median of 5 runs; 32-bit build)\n", frames);
    printf("%6s %9s %12s %12s %12s %12s %7s\n", "items", "changing", "ours us", "us/item", "peer us", "us/item",
           "ratio");
    for (int count : {50, 500}) {
        std::vector<std::vector<unsigned long>> data;
        std::vector<GMenuItem*> items = BuildMenu(count, font.font, data);
        std::vector<PeerItem> peer(static_cast<size_t>(count));
        const CVector4* colour = items[0]->GetTextRender().GetColour();
        for (size_t i = 0; i < peer.size(); ++i) {
            peer[i].text = kSentences[i % 4];
            PeerPlace(peer[i], peerFont, colour);
        }
        for (int every : {10, 1}) {
            const double ours =
                MicrosecondsPerFrame(frames, [&](int frame) { OurFrame(items, font.font, frame, every); });
            const double theirs =
                MicrosecondsPerFrame(frames, [&](int frame) { PeerFrame(peer, peerFont, colour, frame, every); });
            if (!SameGlyphs(items, peer, font.font))
                return 1;
            printf("%6d %9s %12.1f %12.3f %12.1f %12.3f %7.2f\n", count, every == 1 ? "all" : "1 in 10", ours,
                   ours / count, theirs, theirs / count, theirs / ours);
        }
        for (GMenuItem* item : items)
            item->Destroy();
    }
    return 0;
}
