/*
 * Records a batch of draws as per-tile work and covers it tile by tile on a thread pool. BeginDraw
 * pushes a draw whose pipeline, bounds and vertex size later records reach through draws_.back(),
 * so it must come before that draw's DrawScreens and Record. Each slice holds a byte buffer of
 * records and, per tile, the offsets of the records touching it. Record spreads a draw's
 * primitives over fresh slices recorded in parallel; Flush covers each listed tile by walking
 * every open slice's bin in slice order, which keeps draw order, then clears the slices and
 * releases what Keep holds.
 */
#include "RasterBatch.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>

#include "PartTimes.h"

namespace d3d9sw {

namespace {

// Example: 20 bytes round up to 24, and 24 stays 24.
size_t RoundUp8(size_t bytes) { return (bytes + 7) & ~size_t(7); }

// A stored vertex, word by word: the size varies by draw, and a call into the library's
// copy for every vertex of every primitive costs more than the copy itself.
void CopyWords(uint8_t* to, const void* from, size_t bytes)
{
    const uint8_t* in = static_cast<const uint8_t*>(from);
    // Copies whole 8-byte words, so 24 bytes take three copies; the sizes passed are whole words,
    // as the records are.
    for (size_t i = 0; i < bytes; i += 8)
        std::memcpy(to + i, in + i, 8);
}

// Whole pixels below and above a position in 1/256 pixel.
int64_t Floor256(int64_t a) { return a >> 8; }
// Both shift arithmetically: 384 (1.5 pixels) gives 1 and 2, 512 gives 2 and 2, and -128 gives -1
// and 0.
int64_t Ceil256(int64_t a) { return -(-a >> 8); }

} // namespace

bool RecordSlice::TriangleBox(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, int* box) const
{
    // The pixel box as Cover works it out; nothing outside it is binned.
    const RECT& bounds = batch_->draws_.back().target.bounds;
    // The box is inclusive and clipped to the latest draw's bounds, so the triangle's draw must be
    // the last one begun. Example: fx from 384 to 1280 gives columns 2 to 5; a triangle lying
    // strictly between 256 and 512 gives 2 > 1 and is dropped.
    int64_t x0 = std::max<int64_t>(bounds.left, Ceil256(std::min({a.fx, b.fx, c.fx})));
    int64_t x1 = std::min<int64_t>(bounds.right - 1, Floor256(std::max({a.fx, b.fx, c.fx})));
    int64_t y0 = std::max<int64_t>(bounds.top, Ceil256(std::min({a.fy, b.fy, c.fy})));
    int64_t y1 = std::min<int64_t>(bounds.bottom - 1, Floor256(std::max({a.fy, b.fy, c.fy})));
    if (x0 > x1 || y0 > y1)
        return false;
    box[0] = int(x0);
    box[1] = int(y0);
    box[2] = int(x1);
    box[3] = int(y1);
    return true;
}

void RecordSlice::Triangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c)
{
    int box[4];
    if (!TriangleBox(a, b, c, box))
        return;
    const ScreenVertex* vertices[3] = {&a, &b, &c};
    Record(kTriangle, vertices, 3, box[0], box[1], box[2], box[3]);
}

void RecordSlice::StoredTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c)
{
    int box[4];
    if (!TriangleBox(a, b, c, box))
        return;
    const ScreenVertex* vertices[3] = {&a, &b, &c};
    // Only the three vertex addresses are stored, so the vertices must stay in place until the
    // flush that covers this record; the record is sizeof(Head) plus three pointers, rounded up to
    // whole words.
    size_t at = recordBytes_;
    uint8_t* out = Append(RoundUp8(sizeof(Head) + sizeof vertices));
    Head head = {kStoredTriangle, uint32_t(batch_->draws_.size() - 1)};
    std::memcpy(out, &head, sizeof head);
    std::memcpy(out + sizeof head, vertices, sizeof vertices);
    Bin(at, box[0], box[1], box[2], box[3]);
}

void RecordSlice::Line(const ScreenVertex& from, const ScreenVertex& to)
{
    // A line's pixels round its positions: one pixel of margin holds them all.
    const RECT& bounds = batch_->draws_.back().target.bounds;
    float left = std::min(from.x, to.x) - 1.0f, right = std::max(from.x, to.x) + 1.0f;
    float top = std::min(from.y, to.y) - 1.0f, bottom = std::max(from.y, to.y) + 1.0f;
    // Positions are clamped to -1 .. 16384 before the int conversion so that it stays in range for
    // any far position, then clipped to the bounds.
    int x0 = std::max<int>(bounds.left, int(std::max(left, -1.0f)));
    int x1 = std::min<int>(bounds.right - 1, int(std::min(right, 16384.0f)));
    int y0 = std::max<int>(bounds.top, int(std::max(top, -1.0f)));
    int y1 = std::min<int>(bounds.bottom - 1, int(std::min(bottom, 16384.0f)));
    if (x0 > x1 || y0 > y1)
        return;
    const ScreenVertex* vertices[2] = {&from, &to};
    Record(kLine, vertices, 2, x0, y0, x1, y1);
}

void RecordSlice::Record(Kind kind, const ScreenVertex* const* vertices, int count, int x0, int y0, int x1, int y1)
{
    // Records are whole 8-byte words and start on one, so the tiles read their vertices in place.
    static_assert(sizeof(Head) % 8 == 0 && alignof(ScreenVertex) <= 8, "records keep vertices aligned");
    const size_t vertexBytes = batch_->draws_.back().vertexBytes;
    // The record's offset, not its address, is binned: a later Append may move records_.
    size_t at = recordBytes_;
    uint8_t* out = Append(sizeof(Head) + vertexBytes * size_t(count));
    Head head = {kind, uint32_t(batch_->draws_.size() - 1)};
    std::memcpy(out, &head, sizeof head);
    out += sizeof head;
    for (int i = 0; i < count; ++i, out += vertexBytes)
        CopyWords(out, vertices[i], vertexBytes);
    Bin(at, x0, y0, x1, y1);
}

void RecordSlice::RecordFill(uint32_t fill, const RECT& area)
{
    size_t at = recordBytes_;
    uint8_t* out = Append(sizeof(Head) + sizeof(RECT));
    // For a fill, the head's draw field holds an index into fills_ instead of a draw.
    Head head = {kFill, fill};
    std::memcpy(out, &head, sizeof head);
    std::memcpy(out + sizeof head, &area, sizeof area);
    // The area's right and bottom are exclusive and the bin box is inclusive, hence the - 1.
    Bin(at, int(area.left), int(area.top), int(area.right - 1), int(area.bottom - 1));
}

void RecordSlice::Bin(size_t at, int x0, int y0, int x1, int y1)
{
    // Tiles are 2^kTileShift pixels square; bins_ grows to cover every tile row up to y1, kColumns
    // bins a row, and a record is binned once in each tile its box overlaps.
    const int rows = (y1 >> kTileShift) + 1;
    if (bins_.size() < size_t(rows) * kColumns)
        bins_.resize(size_t(rows) * kColumns);
    for (int ty = y0 >> kTileShift; ty <= y1 >> kTileShift; ++ty)
        for (int tx = x0 >> kTileShift; tx <= x1 >> kTileShift; ++tx) {
            const uint32_t tile = uint32_t(ty) * kColumns + uint32_t(tx);
            std::vector<uint32_t>& bin = bins_[tile];
            // A tile's first record lists it in tiles_, so Clear and ListTiles visit only the
            // tiles in use.
            if (bin.empty())
                tiles_.push_back(tile);
            bin.push_back(uint32_t(at));
        }
}

void RecordSlice::Clear()
{
    // Only used bins are emptied, and every vector keeps its capacity for the next batch.
    for (uint32_t tile : tiles_)
        bins_[tile].clear();
    tiles_.clear();
    recordBytes_ = 0;
}

uint8_t* RecordSlice::Append(size_t bytes)
{
    // Growth at least doubles and leaves 64 KiB spare: from empty, a 40-byte append resizes to
    // 65576 bytes. The returned pointer is good only until the next Append.
    if (records_.size() - recordBytes_ < bytes)
        records_.resize(std::max(2 * records_.size(), recordBytes_ + bytes + (size_t(1) << 16)));
    uint8_t* at = &records_[recordBytes_];
    recordBytes_ += bytes;
    return at;
}

RasterBatch::RasterBatch(int threads) : pool_(threads) {}

RasterBatch::~RasterBatch() { Release(); }

void RasterBatch::BeginDraw(std::unique_ptr<PixelPipeline> pixels, const RECT& bounds, bool lastPixel,
                            const std::vector<IUnknown*>& keep)
{
    // The vertex size follows the pixel stage's varying count; DrawScreens and Record use the same
    // size for this draw.
    size_t vertexBytes = ScreenVertexBytes(pixels->VaryingCount());
    DrawTarget target{pixels.get(), bounds, lastPixel};
    draws_.push_back({std::move(pixels), target, vertexBytes});
    Keep(keep);
}

uint8_t* RasterBatch::DrawScreens(size_t count)
{
    const size_t draw = draws_.size() - 1;
    // Storage is kept per draw index and survives Flush, so the nth draw of each batch reuses the
    // nth buffer; it is sized in 8-byte words and only grows.
    if (screens_.size() <= draw)
        screens_.resize(draw + 1);
    std::vector<uint64_t>& storage = screens_[draw];
    const size_t bytes = count * draws_.back().vertexBytes;
    if (storage.size() < bytes / 8)
        storage.resize(bytes / 8);
    // vertexBytes_ tallies the screen storage handed out since the last flush.
    vertexBytes_ += bytes;
    return reinterpret_cast<uint8_t*>(storage.data());
}

void RasterBatch::Record(size_t count, const std::function<void(size_t, size_t, RecordSlice&)>& record)
{
    const size_t threads = size_t(pool_.Threads());
    // Aims at kSlicesPerThread slices per thread but never fewer than kSlicePrimitives primitives
    // a slice; with one thread the whole draw is one slice.
    const size_t per =
        std::max(kSlicePrimitives, (count + kSlicesPerThread * threads - 1) / (kSlicesPerThread * threads));
    const size_t slices = threads > 1 ? std::max<size_t>(1, (count + per - 1) / per) : 1;
    // A draw of one slice follows the records before it in the last slice.
    if (slices == 1) {
        record(0, count, LastSlice());
        CountRecordBytes();
        return;
    }
    // The new slices open after every slice already recorded, and tiles cover slices in order, so
    // this draw covers after earlier records and slice i covers after slice i - 1.
    const size_t first = sliceCount_;
    OpenSlices(slices);
    // A worker cannot hand an exception to the drawing thread: a slice that runs out of memory
    // keeps what it recorded, which stays consistent, and the draw fails once all are done.
    std::atomic<bool> failed{false};
    pool_.ForEach(slices, [&](size_t i) {
        try {
            // The last slice takes the remainder: count 10 with per 4 gives 0..4, 4..8 and 8..10.
            record(i * per, i + 1 == slices ? count : (i + 1) * per, *slices_[first + i]);
        } catch (const std::bad_alloc&) {
            failed.store(true, std::memory_order_relaxed);
        }
    });
    CountRecordBytes();
    if (failed.load(std::memory_order_relaxed))
        throw std::bad_alloc();
}

RecordSlice& RasterBatch::LastSlice()
{
    // A batch with no open slice opens one.
    if (sliceCount_ == 0)
        OpenSlices(1);
    return *slices_[sliceCount_ - 1];
}

void RasterBatch::OpenSlices(size_t count)
{
    // Slice objects past sliceCount_ are left from earlier batches, already cleared, and are
    // reused with their buffers.
    while (slices_.size() < sliceCount_ + count)
        slices_.push_back(std::unique_ptr<RecordSlice>(new RecordSlice(*this)));
    sliceCount_ += count;
}

void RasterBatch::CountRecordBytes()
{
    // Sums over every open slice, so it is recomputed after any slice records.
    recordBytes_ = 0;
    for (size_t s = 0; s < sliceCount_; ++s)
        recordBytes_ += slices_[s]->recordBytes_;
}

void RasterBatch::Fill(std::function<void(const RECT&)> fill, const RECT& area, const std::vector<IUnknown*>& keep)
{
    // An empty area records nothing and keeps nothing.
    if (area.left >= area.right || area.top >= area.bottom)
        return;
    fills_.push_back(std::move(fill));
    Keep(keep);
    LastSlice().RecordFill(uint32_t(fills_.size() - 1), area);
    CountRecordBytes();
}

void RasterBatch::Keep(const std::vector<IUnknown*>& objects)
{
    for (IUnknown* object : objects) {
        // Each object gains a reference here that Release drops after the flush or on destruction;
        // an object passed twice is held twice.
        object->AddRef();
        kept_.push_back(object);
    }
}

RECT RasterBatch::TileRect(uint32_t tile)
{
    const int shift = RecordSlice::kTileShift;
    // Example: tile kColumns + 2 is the third tile of the second row.
    const LONG left = LONG(tile % RecordSlice::kColumns) << shift, top = LONG(tile / RecordSlice::kColumns) << shift;
    return RECT{left, top, left + (1 << shift), top + (1 << shift)};
}

void RasterBatch::CoverTile(size_t tile) const
{
    const RECT clip = TileRect(uint32_t(tile));
    for (size_t s = 0; s < sliceCount_; ++s) {
        const RecordSlice& slice = *slices_[s];
        // A slice whose bins_ never grew this far has no record in the tile; records cover in
        // slice order and, within a slice, in the order recorded.
        if (tile < slice.bins_.size())
            for (uint32_t at : slice.bins_[tile])
                CoverRecord(&slice.records_[at], clip);
    }
}

void RasterBatch::CoverRecord(const uint8_t* record, const RECT& clip) const
{
    RecordSlice::Head head;
    std::memcpy(&head, record, sizeof head);
    if (head.kind == RecordSlice::kFill) {
        RECT area;
        std::memcpy(&area, record + sizeof head, sizeof area);
        // The fill runs only on the part of its area inside this tile.
        fills_[head.draw](RECT{std::max(area.left, clip.left), std::max(area.top, clip.top),
                               std::min(area.right, clip.right), std::min(area.bottom, clip.bottom)});
        return;
    }
    const Draw& draw = draws_[head.draw];
    if (head.kind == RecordSlice::kStoredTriangle) {
        const ScreenVertex* vertices[3];
        std::memcpy(vertices, record + sizeof head, sizeof vertices);
        // The vertices are read through the stored addresses, in the draw's screen storage.
        Rasterizer::Cover(draw.target, *vertices[0], *vertices[1], *vertices[2], clip);
        return;
    }
    // Each stored vertex holds the varyings the draw's pixel stage reads, which are all that
    // Cover and CoverLine look at.
    auto vertex = [&](int i) {
        return reinterpret_cast<const ScreenVertex*>(record + sizeof head + size_t(i) * draw.vertexBytes);
    };
    if (head.kind == RecordSlice::kTriangle)
        Rasterizer::Cover(draw.target, *vertex(0), *vertex(1), *vertex(2), clip);
    else
        Rasterizer::CoverLine(draw.target, *vertex(0), *vertex(1), clip);
}

void RasterBatch::Flush(const RECT& area, const std::function<void(const RECT&)>& then)
{
    PartTimer timer(Part::Covering);
    // With a continuation, the area's tiles are listed even if they hold no records, so then
    // reaches all of the area.
    ListTiles(area, then != nullptr);
    pool_.ForEach(flushed_.size(), [&](size_t i) {
        CoverTile(flushed_[i]);
        if (!then)
            return;
        const RECT tile = TileRect(flushed_[i]);
        const RECT part{std::max(tile.left, area.left), std::max(tile.top, area.top), std::min(tile.right, area.right),
                        std::min(tile.bottom, area.bottom)};
        // then gets only the tile's overlap with area, and is skipped when that overlap is empty.
        if (part.left < part.right && part.top < part.bottom)
            then(part);
    });
    // Clearing the flags leaves listed_ sized and all zero for the next flush.
    for (uint32_t tile : flushed_)
        listed_[tile] = 0;
    flushed_.clear();
    for (size_t s = 0; s < sliceCount_; ++s)
        slices_[s]->Clear();
    sliceCount_ = 0;
    recordBytes_ = 0;
    vertexBytes_ = 0;
    // Clearing draws_ destroys their pixel pipelines; the fills and kept references of this batch
    // go too.
    draws_.clear();
    fills_.clear();
    Release();
}

void RasterBatch::ListTiles(const RECT& area, bool withArea)
{
    // The tiles with records in the order first used (a clear's tiles in rows, drawn ones
    // after), so that the tiles a frame leaves to the end are the ones drawn least.
    auto list = [this](uint32_t tile) {
        if (listed_.size() <= tile)
            listed_.resize(size_t(tile) + 1);
        // listed_ marks the tiles already in flushed_, so a tile used by several slices or by the
        // area is covered once.
        if (!listed_[tile]) {
            listed_[tile] = 1;
            flushed_.push_back(tile);
        }
    };
    for (size_t s = 0; s < sliceCount_; ++s)
        for (uint32_t tile : slices_[s]->tiles_)
            list(tile);
    if (!withArea || area.left >= area.right || area.top >= area.bottom)
        return;
    const int shift = RecordSlice::kTileShift;
    // The area's tiles are listed row by row, after the tiles with records.
    for (LONG ty = area.top >> shift; ty <= (area.bottom - 1) >> shift; ++ty)
        for (LONG tx = area.left >> shift; tx <= (area.right - 1) >> shift; ++tx)
            list(uint32_t(ty) * RecordSlice::kColumns + uint32_t(tx));
}

void RasterBatch::Release()
{
    for (IUnknown* object : kept_)
        object->Release();
    kept_.clear();
}

} // namespace d3d9sw
