/*
 * Stores a parse tree as one flat array of nodes in pre-order, where each node keeps its parent's
 * index, with a table of owned strings for literal names and texts. AddNode and the setters build
 * the tree, and Link can then record next-sibling links so that sibling walks skip whole subtrees.
 * The name and text getters resolve a node through the grammar context, the string table or the
 * input stream. A small path language (ParsePath, then Advance) finds nodes by backtracking over
 * steps held in a QVTREEPOS. Serialize writes the nodes, links and strings to a binary file or
 * reads them back.
 */
#include "qvrn/ParseTree.h"

#include "qvrn/FileFunctions.h"
#include "qvrn/Grammar.h"
#include "qvrn/InputStream.h"
#include "qvrn/Instructions.h"
#include "qvrn/QVError.h"
#include "qvrn/Scanners.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Written without its terminator; reading compares these 18 bytes.
const char kTreeMagic[] = "QV-SERIALIZED-TREE";
const long kTreeMagicLength = 18;
// Reading rejects a file whose stored version differs from this one.
const long kTreeVersion = 3;
// Text longer than this is cut before FindInDocumentOrder compares it.
const long kCompareLength = 255;

// The node array of the last tree deleted on this thread, kept for the next tree made: a fresh
// array is new memory whose pages fault in one by one as the tree grows, and growing it by
// doubling copies it each time, which together cost a script of a few hundred KB about a tenth
// of its parse. The bound (5 MB, the tree of a script of about 1.7 MB) keeps a thread that once
// parsed a huge script from holding its tree; larger arrays are given back.
struct SpareNodes {
    static const long kMaxNodes = 1L << 18;
    QVTreeNode* nodes = nullptr;
    long capacity = 0;
    ~SpareNodes() { free(nodes); }
};
// Each thread has its own spare, freed by SpareNodes' destructor when the thread ends.
thread_local SpareNodes spareNodes;

// Any other character ends a name in a path.
bool IsPathNameChar(char c)
{
    return QVIsAlpha(c) || QVIsDigit(c) || c == '_' || c == '{' || c == '}' || c == '<' || c == '>' || c == '"';
}

} // namespace

// A level of -1 means no step has been entered, and a literalLength of -1 means there is no
// literal to check.
QVTREEPOS::QVTREEPOS()
    : steps(), tree(nullptr), count(0), level(-1), literal(), literalLength(-1), valid(false), match(0)
{
}

// The new tree holds a sentinel node 0 whose parent is -1, and string 0 is "(null)". The first
// real node must therefore be added under parent 0, and it gets index 1, which the path search
// takes as the root. Returns null on any failure, after deleting the half-made tree.
ParseTreeImp* ParseTreeImp::CreateNew()
{
    ParseTreeImp* tree = new (std::nothrow) ParseTreeImp();
    if (!tree)
        return nullptr;
    // 512 is also the smallest capacity the destructor will keep as a spare.
    long capacity = 512;
    if (spareNodes.nodes) {
        tree->nodes_ = spareNodes.nodes;
        capacity = spareNodes.capacity;
        spareNodes.nodes = nullptr;
    } else {
        tree->nodes_ = static_cast<QVTreeNode*>(malloc(sizeof(QVTreeNode) * capacity));
    }
    if (!tree->nodes_ || tree->strings_.Add(strdup("(null)")) < 0) {
        delete tree;
        return nullptr;
    }
    tree->capacity_ = capacity;
    tree->nodes_[0] = QVTreeNode{-1, 0, 0, 0, 0};
    tree->count_ = 1;
    return tree;
}

// The string table owns every entry, as AddString stores strdup copies.
ParseTreeImp::~ParseTreeImp()
{
    for (long i = 0; i < strings_.GetSize(); ++i)
        free(strings_.GetAt(i));
    // The link area lies inside nodes_, so it goes with the array. A kept array is reused as it is
    // by the next CreateNew on this thread.
    if (nodes_ && !spareNodes.nodes && capacity_ >= 512 && capacity_ <= SpareNodes::kMaxNodes) {
        spareNodes.nodes = nodes_;
        spareNodes.capacity = capacity_;
    } else {
        free(nodes_);
    }
    if (ownsStream_)
        delete stream_;
}

// The name caches are cleared because their entries came from the previous context, and the slots
// are indexed by that grammar's byte-code offsets.
void ParseTreeImp::Initialize(QVGrammar* grammar, QVInputStream* stream)
{
    grammar_ = grammar;
    context_ = grammar ? static_cast<GrammarImp*>(grammar)->GetContext() : nullptr;
    stream_ = stream;
    instructionNames_.clear();
    nameSlots_.clear();
    names_.clear();
}

const QVTreeNode* ParseTreeImp::GetNode(long id) const { return id >= 0 && id < count_ ? &nodes_[id] : nullptr; }

const char* ParseTreeImp::String(long index) const
{
    const char* text = static_cast<const char*>(strings_.GetAt(index));
    return text ? text : "";
}

// Doubling keeps the number of copies logarithmic, for example 512, 1024, 2048 as the tree grows.
bool ParseTreeImp::Grow()
{
    if (Resize(capacity_ * 2))
        return true;
    if (context_ && context_->GetErrorManager())
        context_->GetErrorManager()->ThrowError(kQVTreeOutOfMemory);
    return false;
}

// On failure realloc leaves the old array in place, so the tree stays intact.
bool ParseTreeImp::Resize(long capacity)
{
    QVTreeNode* resized = static_cast<QVTreeNode*>(realloc(nodes_, sizeof(QVTreeNode) * capacity));
    if (!resized)
        return false;
    nodes_ = resized;
    capacity_ = capacity;
    return true;
}

// Counts the whole nodes needed to hold count uint16_t links, rounded up. If a node were 20 bytes,
// 100 links would take 200 bytes, which is 10 nodes.
long ParseTreeImp::LinkRoom(long count)
{
    return (count * static_cast<long>(sizeof(uint16_t)) + static_cast<long>(sizeof(QVTreeNode)) - 1) /
           static_cast<long>(sizeof(QVTreeNode));
}

// Returns the new node's index, or 0 on failure, since no added node can be 0. The parent must
// already exist, so a parent always comes before its children. The readers below also assume that
// a node's descendants directly follow it, which holds only if callers add a subtree's nodes
// before any node outside it.
long ParseTreeImp::AddNode(long parent, long symbol, long value, long start, long length)
{
    if (parent == count_ || parent < 0 || parent >= count_ || (count_ == capacity_ && !Grow()))
        return 0;
    nodes_[count_] = QVTreeNode{static_cast<int32_t>(parent), static_cast<int32_t>(symbol), static_cast<int32_t>(value),
                                static_cast<int32_t>(start), static_cast<int32_t>(length)};
    // The new node may sit where the sibling links were stored.
    linked_ = false;
    return count_++;
}

// A literal node keeps the string index of its name in value and of its text in start, and its
// length is 0.
long ParseTreeImp::AddLiteralNode(long parent, const char* name, const char* text)
{
    long nameIndex = AddString(name);
    long textIndex = AddString(text);
    if (nameIndex < 0 || textIndex < 0)
        return 0;
    return AddNode(parent, QV_NODE_LITERAL, nameIndex, textIndex, 0);
}

// A null text is stored as an empty string. Returns -1 if the copy or the table insert fails.
long ParseTreeImp::AddString(const char* text)
{
    char* copy = strdup(text ? text : "");
    long index = copy ? strings_.Add(copy) : -1;
    if (index < 0)
        free(copy);
    return index;
}

long ParseTreeImp::AddNumberString(long value)
{
    char text[32];
    snprintf(text, sizeof text, "%ld", value);
    return AddString(text);
}

// A count below 1 is ignored, so the sentinel node 0 always survives. A count at or above count_
// is ignored as well.
void ParseTreeImp::CutBack(long count)
{
    if (count >= 1 && count < count_) {
        count_ = count;
        linked_ = false;
        UpdateTreeMarker();
    }
}

// The length of a literal comes from its string, so it is not set here.
void ParseTreeImp::SetLength(long node, long length)
{
    if (Valid(node) && nodes_[node].symbol != QV_NODE_LITERAL)
        nodes_[node].length = static_cast<int32_t>(length);
}

void ParseTreeImp::SetValue(long node, long value)
{
    if (Valid(node))
        nodes_[node].value = static_cast<int32_t>(value);
}

void ParseTreeImp::SetStartString(long node, long stringIndex)
{
    if (Valid(node) && nodes_[node].symbol == QV_NODE_LITERAL && stringIndex >= 0)
        nodes_[node].start = static_cast<int32_t>(stringIndex);
}

// Requiring parent < node keeps every parent ahead of its children.
void ParseTreeImp::SetParent(long node, long parent)
{
    if (Valid(node) && parent >= 0 && parent < node)
        nodes_[node].parent = static_cast<int32_t>(parent);
}

// -1 marks the last node added.
void ParseTreeImp::SetTreeMarker(long n) { marker_ = n == -1 ? count_ - 1 : n; }

// Nodes with a negative symbol, such as literal and context nodes, never count as errors.
bool ParseTreeImp::IsErrorNode(long node) const
{
    if (!Valid(node) || nodes_[node].symbol < 0)
        return false;
    long symbol = nodes_[node].symbol;
    return symbol == defaultError_ || (context_ && context_->GetSymbolType(symbol) == QV_ERROR);
}

// Node j's previous sibling is found by climbing from j - 1 to the node whose parent is j's.
// The links go past the last node, in the room the array's doubling mostly leaves there, else in
// the array grown to hold them; a node added later may overwrite them, and unlinks the tree.
// Short of memory for them, the tree stays unlinked: siblings are then found by walking.
void ParseTreeImp::Link()
{
    // The flag is cleared first, so a failure here leaves the tree unlinked.
    linked_ = false;
    // The array is resized to the exact size, so the next AddNode doubles it from there.
    if (count_ + LinkRoom(count_) > capacity_ && !Resize(count_ + LinkRoom(count_)))
        return;
    next_ = reinterpret_cast<uint16_t*>(nodes_ + count_);
    memset(next_, 0, sizeof(uint16_t) * count_);
    farNext_.clear();
    // Node 1 never has a previous sibling, because node 0 is the sentinel.
    for (long j = 2; j < count_; ++j) {
        long p = nodes_[j].parent;
        // Here p is j - 1, which makes j the first child of its parent.
        if (p >= j - 1)
            continue;
        long previous = j - 1;
        // Example: root 1 has children 2 and 4, and 3 is a child of 2. For j = 4, p is 1, and the
        // climb goes from 3 to its parent 2, whose parent is 1. This gives SetNext(2, 4).
        while (previous > 0 && nodes_[previous].parent != p)
            previous = nodes_[previous].parent;
        if (previous > 0)
            SetNext(previous, j);
    }
    linked_ = true;
}

// Distances below kFarNext fit the uint16_t slot. Larger ones store kFarNext as a marker, with the
// absolute index kept in farNext_.
void ParseTreeImp::SetNext(long node, long next)
{
    const long distance = next - node;
    if (distance < kFarNext) {
        next_[node] = static_cast<uint16_t>(distance);
        return;
    }
    next_[node] = kFarNext;
    farNext_[static_cast<int32_t>(node)] = static_cast<int32_t>(next);
}

// A stored 0 means no next sibling.
long ParseTreeImp::LinkedNext(long node) const
{
    const long distance = next_[node];
    if (distance != kFarNext)
        return distance ? node + distance : 0;
    return farNext_.find(static_cast<int32_t>(node))->second;
}

// Returns the first index past node's subtree. Each later node is climbed toward the root until an
// index at or below node is reached, and the scan stops at the first node that lands elsewhere.
// Pre-order guarantees that no descendant lies past that point.
long ParseTreeImp::SubtreeEnd(long node) const
{
    long j = node + 1;
    for (; j < count_; ++j) {
        long p = nodes_[j].parent;
        while (p > node)
            p = nodes_[p].parent;
        if (p != node)
            break;
    }
    return j;
}

long ParseTreeImp::GetParent(long node) { return Valid(node) ? nodes_[node].parent : 0; }

// Without links, the node right after this subtree is the next sibling only if it shares the same
// parent.
long ParseTreeImp::GetNextSibling(long node)
{
    if (!Valid(node))
        return 0;
    if (linked_)
        return LinkedNext(node);
    long j = SubtreeEnd(node);
    return j < count_ && nodes_[j].parent == nodes_[node].parent ? j : 0;
}

long ParseTreeImp::GetChild(long node, long index)
{
    if (!Valid(node) || index < 0)
        return 0;
    // In pre-order, a first child can only be node + 1.
    long child = node + 1 < count_ && nodes_[node + 1].parent == node ? node + 1 : 0;
    for (long i = 0; child && i < index; ++i)
        child = GetNextSibling(child);
    return child;
}

long ParseTreeImp::GetNumChildren(long node)
{
    long n = 0;
    for (long child = GetChild(node, 0); child; child = GetNextSibling(child))
        ++n;
    return n;
}

long ParseTreeImp::IsLeaf(long node) { return GetChild(node, 0) ? 0 : 1; }

// Descendants are contiguous, so their count is the span to SubtreeEnd.
long ParseTreeImp::GetNumDescendants(long node) { return Valid(node) ? SubtreeEnd(node) - node - 1 : 0; }

// Returns -1 when the node has no valid parent.
long ParseTreeImp::GetChildIndex(long node)
{
    long parent = GetParent(node);
    if (!Valid(parent))
        return -1;
    long index = 0;
    for (long child = GetChild(parent, 0); child; child = GetNextSibling(child), ++index)
        if (child == node)
            return index;
    return -1;
}

// Walks from the first child and remembers the last sibling seen before node. Returns 0 for a
// first child.
long ParseTreeImp::GetPrevSibling(long node)
{
    long parent = GetParent(node);
    if (!Valid(parent))
        return 0;
    long previous = 0;
    for (long child = GetChild(parent, 0); child && child != node; child = GetNextSibling(child))
        previous = child;
    return previous;
}

// Counts ancestors numbered 1 or above, so a node whose parent is 0 has depth 0.
long ParseTreeImp::GetDepth(long node)
{
    if (!Valid(node))
        return -1;
    long depth = 0;
    for (long p = nodes_[node].parent; p >= 1; p = nodes_[p].parent)
        ++depth;
    return depth;
}

// Computes the name and records it through CacheName for later lookups. Root, error and negative
// symbols have fixed or table names and are not recorded.
[[gnu::noinline]] const char* ParseTreeImp::NameNewSymbol(long node, size_t& length)
{
    const QVTreeNode& n = nodes_[node];
    const char* name = UncachedNodeName(n);
    length = strlen(name);
    if (n.symbol >= 0 && n.symbol != defaultRoot_ && n.symbol != defaultError_ && context_)
        CacheName(n.symbol, name, length);
    return name;
}

// The pointers returned stay valid until the strings, the context or instructionNames_ change.
// instructionNames_ is cleared only in Initialize.
const char* ParseTreeImp::UncachedNodeName(const QVTreeNode& n)
{
    if (n.symbol == QV_NODE_LITERAL)
        return String(n.value);
    if (n.symbol == QV_NODE_CONTEXT)
        return context_ && context_->GetContextName(n.value) ? context_->GetContextName(n.value) : "";
    if (n.symbol == defaultRoot_)
        return "Parse Tree";
    if (n.symbol == defaultError_)
        return "Error";
    if (!context_)
        return "";
    auto known = instructionNames_.find(n.symbol);
    if (known != instructionNames_.end())
        return known->second.c_str();
    // A name that fills the buffer may have been cut short, so the buffer doubles and the call
    // repeats. For example, a 255-character name in 256 bytes leads to a retry with 512 bytes.
    std::string name(256, '\0');
    for (;;) {
        QVGetInstructionName(*context_, n.symbol, &name[0], static_cast<long>(name.size()));
        if (strlen(name.c_str()) + 1 < name.size())
            break;
        name.resize(name.size() * 2);
    }
    return instructionNames_.emplace(n.symbol, name.c_str()).first->second.c_str();
}

// Instructions lie in the grammar's byte code, so its length bounds the slots; a symbol past it,
// or a grammar with more names than a slot counts, is named through the map each time.
void ParseTreeImp::CacheName(long symbol, const char* name, size_t length)
{
    // Sized on first use, since the context's byte-code length is only known once a grammar is
    // set.
    if (nameSlots_.empty()) {
        nameSlots_.assign(static_cast<size_t>(std::max(context_->GetByteCodeLength(), 0L)), 0);
        // names_[0] is a placeholder, so a slot value of 0 means "not cached".
        names_.assign(1, NameRef{"", 0});
    }
    // Slot values are uint16_t, so the cache stops once names_ holds 65536 entries.
    if (static_cast<size_t>(symbol) >= nameSlots_.size() || names_.size() > UINT16_MAX)
        return;
    nameSlots_[symbol] = static_cast<uint16_t>(names_.size());
    names_.push_back(NameRef{name, length});
}

// Always terminates dst and cuts the name to len - 1 bytes. An invalid node yields an empty
// string.
char* ParseTreeImp::GetNodeName(long node, char* dst, long len)
{
    if (!dst || len <= 0)
        return dst;
    dst[0] = 0;
    if (!Valid(node))
        return dst;
    size_t length = 0;
    const char* name = NodeNameText(node, length);
    length = std::min(length, static_cast<size_t>(len - 1));
    memcpy(dst, name, length);
    dst[length] = 0;
    return dst;
}

const char* ParseTreeImp::NodeName(long node, size_t& length)
{
    length = 0;
    return Valid(node) ? NodeNameText(node, length) : "";
}

// Text from the input is not terminated, and callers must use length. Returns null when the text
// is empty or its range lies outside the stream.
const char* ParseTreeImp::NodeText(long node, long& length)
{
    length = GetNodeTextLength(node);
    if (!Valid(node) || length <= 0)
        return nullptr;
    const QVTreeNode& n = nodes_[node];
    if (n.symbol == QV_NODE_LITERAL)
        return String(n.start);
    // The check is written as start <= size - length, so that start + length cannot overflow.
    const bool inInput = stream_ && n.start >= 0 && n.start <= stream_->GetSize() - length;
    return inInput ? stream_->PointerAt(n.start, length) : nullptr;
}

long ParseTreeImp::GetNodeTextLength(long node)
{
    if (!Valid(node))
        return 0;
    const QVTreeNode& n = nodes_[node];
    return n.symbol == QV_NODE_LITERAL ? static_cast<long>(strlen(String(n.start))) : n.length;
}

// Copies at most len bytes without a terminator. Returns false when the node is invalid or no
// source text is available.
bool ParseTreeImp::CopyNodeText(long node, char* dst, long len, long& written)
{
    written = 0;
    if (!Valid(node) || len <= 0)
        return false;
    const QVTreeNode& n = nodes_[node];
    long length = GetNodeTextLength(node);
    if (length > len)
        length = len;
    bool inInput = stream_ && n.start >= 0 && n.start <= stream_->GetSize() - length;
    const char* source = n.symbol == QV_NODE_LITERAL ? String(n.start)
                         : inInput                   ? stream_->PointerAt(n.start, length)
                                                     : nullptr;
    if (!source)
        return false;
    memcpy(dst, source, length);
    written = length;
    return true;
}

// A terminator is added only when there is room, so text of exactly len bytes is left
// unterminated.
char* ParseTreeImp::GetNodeText(long node, char* dst, long len)
{
    if (!dst || len <= 0)
        return dst;
    long written = 0;
    CopyNodeText(node, dst, len, written);
    if (written < len)
        dst[written] = 0;
    return dst;
}

long ParseTreeImp::GetNodeTextAsLong(long node)
{
    char text[32];
    // At most 31 characters are read, and text[31] keeps the buffer terminated. strtol gives 0
    // when there is no leading number.
    GetNodeText(node, text, 31);
    text[31] = 0;
    return strtol(text, nullptr, 10);
}

int ParseTreeImp::GetNodeTextAsInt(long node) { return static_cast<int>(GetNodeTextAsLong(node)); }

long ParseTreeImp::GetNodeLength(long node) { return GetNodeTextLength(node); }

// A literal has no input position, so -1 is returned.
long ParseTreeImp::GetNodeStart(long node)
{
    if (!Valid(node))
        return 0;
    return nodes_[node].symbol == QV_NODE_LITERAL ? -1 : nodes_[node].start;
}

long ParseTreeImp::GetNodeKind(long node)
{
    if (!Valid(node))
        return 0;
    long symbol = nodes_[node].symbol;
    // Negative symbols, such as the literal and context markers, are returned as their own kind.
    if (symbol < 0)
        return symbol;
    if (symbol == defaultRoot_)
        return QV_ROOT;
    if (symbol == defaultError_)
        return QV_ERROR;
    return context_ ? context_->GetSymbolType(symbol) : 0;
}

long ParseTreeImp::GetNodeValue(long node)
{
    // A literal's value is its name's string index, so 0 is returned for it.
    return Valid(node) && nodes_[node].symbol != QV_NODE_LITERAL ? nodes_[node].value : 0;
}

long ParseTreeImp::GetNodeNameId(long node)
{
    if (!Valid(node) || !context_)
        return 0;
    const QVTreeNode& n = nodes_[node];
    if (n.symbol == QV_NODE_CONTEXT)
        return context_->GetContextNameID(n.value);
    // For an instruction symbol whose byte code holds 1 four bytes past its offset, the id is the
    // int eight bytes past it. Every other node gives 0.
    if (n.symbol >= 0 && n.symbol != defaultRoot_ && n.symbol != defaultError_ &&
        context_->GetSymbolType(n.symbol) == QV_SYMBOL && QVReadInt(context_->GetByteCode(), n.symbol + 4) == 1)
        return QVReadInt(context_->GetByteCode(), n.symbol + 8);
    return 0;
}

const char* ParseTreeImp::GetNodeTextPointer(long node)
{
    if (!Valid(node))
        return nullptr;
    const QVTreeNode& n = nodes_[node];
    if (n.symbol == QV_NODE_LITERAL)
        return String(n.start);
    bool inInput = stream_ && n.start >= 0 && n.length >= 0 && n.start <= stream_->GetSize() - n.length;
    return inInput ? stream_->PointerAt(n.start, n.length) : nullptr;
}

// Depth-first: each child is tested, and then, if recursive, its subtree, before the next sibling.
// A nameId of 0 matches the first child.
long ParseTreeImp::FindChild(long node, long nameId, int recursive)
{
    if (!Valid(node))
        return 0;
    if (nodes_[node].symbol == QV_NODE_CONTEXT)
        return GetNodeNameId(node) == nameId ? node : 0;
    for (long child = GetChild(node, 0); child; child = GetNextSibling(child)) {
        if (nameId == 0 || GetNodeNameId(child) == nameId)
            return child;
        if (recursive) {
            long hit = FindChild(child, nameId, recursive);
            if (hit)
                return hit;
        }
    }
    return 0;
}

// Compares as GetNodeName into 256 bytes and strcasecmp would, without copying the name.
bool ParseTreeImp::NameMatches(long node, const char* name)
{
    // An empty name matches any node, including an invalid one.
    if (!name[0])
        return true;
    const long kCompared = 255;
    size_t length = 0;
    const char* nodeName = Valid(node) ? NodeNameText(node, length) : "";
    for (long i = 0; i < kCompared; ++i) {
        const int a = tolower(static_cast<unsigned char>(nodeName[i]));
        if (a != tolower(static_cast<unsigned char>(name[i])))
            return false;
        if (!a)
            return true;
    }
    // After 255 equal characters, the names match only if name also ends there. Node name
    // characters beyond that point are ignored.
    return name[kCompared] == 0;
}

bool ParseTreeImp::TextEquals(long node, const char* text, long length)
{
    // The lengths must be equal, and then the text is compared case-insensitively over those
    // bytes.
    if (GetNodeTextLength(node) != length)
        return false;
    std::string nodeText(length, '\0');
    long written = 0;
    if (length > 0 && (!CopyNodeText(node, &nodeText[0], length, written) || written != length))
        return false;
    return strncasecmp(nodeText.c_str(), text, length) == 0;
}

// Flag 1 tests the node name, and flag 2 tests a leaf's text. Flag 4 asks for the whole string to
// be equal rather than contained, and flag 8 makes the test case-sensitive. A null or empty text
// matches the first node visited.
long ParseTreeImp::FindInDocumentOrder(const char* text, long from, long scope, long flags)
{
    // from defaults to the root. scope 0 means from's own subtree, and -1 means the whole tree.
    if (from <= 0)
        from = GetRoot();
    if (scope == 0)
        scope = from;
    else if (scope == -1)
        scope = GetRoot();
    if (!Valid(from))
        return 0;
    auto matches = [&](long node) {
        if (!text || !*text)
            return true;
        std::string candidates[2];
        if (flags & 1) {
            char name[256];
            candidates[0] = GetNodeName(node, name, sizeof name);
        }
        if ((flags & 2) && IsLeaf(node)) {
            char nodeText[kCompareLength + 1];
            candidates[1] = GetNodeText(node, nodeText, kCompareLength + 1);
            candidates[1] = candidates[1].substr(0, kCompareLength);
        }
        for (long k = 0; k < 2; ++k) {
            if (!((k == 0 && (flags & 1)) || (k == 1 && (flags & 2) && IsLeaf(node))))
                continue;
            const std::string& s = candidates[k];
            if (flags & 4) {
                if ((flags & 8) ? s == text : strcasecmp(s.c_str(), text) == 0)
                    return true;
            } else if (flags & 8 ? s.find(text) != std::string::npos : strcasestr(s.c_str(), text) != nullptr) {
                return true;
            }
        }
        return false;
    };
    // Descendants come right after a node in pre-order.
    for (long j = from + 1; j < SubtreeEnd(from); ++j)
        if (matches(j))
            return j;
    if (scope == from)
        return 0;
    // Climbs one ancestor at a time, scanning the nodes after the current subtree up to the end of
    // the parent's subtree. For root 1 with children 2 (holding 3) and 4, from = 3 and scope =
    // root checks only node 4.
    for (long node = from; Valid(node) && node != scope;) {
        long end = SubtreeEnd(node);
        long parent = nodes_[node].parent;
        // Once past the root, the scan runs to the end of the array.
        long parentEnd = Valid(parent) ? SubtreeEnd(parent) : count_;
        for (long j = end; j < parentEnd; ++j)
            if (matches(j))
                return j;
        node = parent;
    }
    return 0;
}

// Reads a path into steps; any part longer than the limits makes a path that matches nothing.
bool ParseTreeImp::ParsePath(const char* path, QVTREEPOS& pos)
{
    // Syntax: a leading '/' starts at the root, and a leading '*' means any depth. '.name' is a
    // child, '.*name' any descendant, and '.N' the N-th child. '^name' is the parent and '^*name'
    // the nearest matching ancestor. A bare name is a child step, and '="..."' sets a literal that
    // ends the path.
    const char* p = path ? path : "";
    auto readName = [&](char* dst) {
        long n = 0;
        while (IsPathNameChar(*p)) {
            // Names are limited to 64 characters, and each step's name buffer holds 65 bytes.
            if (n >= 64)
                return false;
            dst[n++] = *p++;
        }
        dst[n] = 0;
        return true;
    };
    auto addStep = [&](int direction, bool anyDepth, long childIndex) -> QVTREEPOS::Step* {
        // Beyond 32 steps, a step is dropped and its name is read into a scratch buffer.
        if (pos.count >= 32)
            return nullptr;
        QVTREEPOS::Step& step = pos.steps[pos.count++];
        step = QVTREEPOS::Step{childIndex, {}, direction, anyDepth, 0, 0};
        return &step;
    };
    bool ok = true;
    auto step = [&](int direction, bool anyDepth, long childIndex) {
        QVTREEPOS::Step* s = addStep(direction, anyDepth, childIndex);
        char ignored[65];
        ok = ok && readName(s ? s->name : ignored);
    };
    if (*p == '/') {
        ++p;
        step(0, false, -1);
    }
    if (*p == '*') {
        ++p;
        step(1, true, -1);
    }
    while (ok) {
        while (*p == ' ')
            ++p;
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                ++p;
                step(1, true, -1);
            } else if (QVIsDigit(*p)) {
                long index = 0;
                // The index stops growing at nine digits; any later digits are read as the step's
                // name.
                while (QVIsDigit(*p) && index < 100000000)
                    index = index * 10 + (*p++ - '0');
                step(1, false, index);
            } else {
                step(1, false, -1);
            }
        } else if (*p == '^') {
            ++p;
            bool any = *p == '*';
            if (any)
                ++p;
            step(-1, any, -1);
        } else if (*p == '=') {
            ++p;
            while (*p == ' ')
                ++p;
            // Scans to the closing quote, skipping each character after a backslash so that \"
            // does not end the literal.
            const char* end = p + 1;
            while (*p == '"' && *end && *end != '"')
                end += end[0] == '\\' && end[1] ? 2 : 1;
            // Fails on a missing quote or on quoted text longer than 512 characters.
            if (*p != '"' || *end != '"' || end - p > 2 * 256)
                return false;
            std::string quoted(p, end + 1);
            char text[257];
            long n = TranslateLiteralExp(quoted.c_str(), text, sizeof text);
            // TranslateLiteralExp giving 0 counts as failure unless the literal really is "".
            if (n == 0 && quoted != "\"\"")
                return false;
            memcpy(pos.literal, text, n + 1);
            pos.literalLength = n;
            // The literal must be last, because the loop ends here.
            break;
        } else if (IsPathNameChar(*p)) {
            step(1, false, -1);
        } else {
            break;
        }
    }
    return ok && pos.count > 0;
}

// Returns the first node that step level can yield from its base, or 0.
long ParseTreeImp::FirstCandidate(QVTREEPOS& pos, long level)
{
    QVTREEPOS::Step& step = pos.steps[level];
    long base = step.base;
    if (step.direction == 0)
        return GetRoot() && NameMatches(1, step.name) ? 1 : 0;
    if (step.direction == -1) {
        for (long p = GetParent(base); Valid(p); p = step.anyDepth ? GetParent(p) : 0)
            if (NameMatches(p, step.name))
                return p;
        return 0;
    }
    // An index step ignores the name.
    if (step.childIndex >= 0)
        return GetChild(base, step.childIndex);
    if (step.anyDepth) {
        long end = SubtreeEnd(base);
        for (long j = base + 1; j < end; ++j)
            if (NameMatches(j, step.name))
                return j;
        return 0;
    }
    for (long child = GetChild(base, 0); child; child = GetNextSibling(child))
        if (NameMatches(child, step.name))
            return child;
    return 0;
}

// Root, parent, ancestor and index steps yield a single candidate, so only plain and any-depth
// child steps have a next one.
long ParseTreeImp::NextCandidate(QVTREEPOS& pos, long level, long current)
{
    QVTREEPOS::Step& step = pos.steps[level];
    if (step.direction != 1 || step.childIndex >= 0)
        return 0;
    if (step.anyDepth) {
        long end = SubtreeEnd(step.base);
        for (long j = current + 1; j < end; ++j)
            if (NameMatches(j, step.name))
                return j;
        return 0;
    }
    for (long child = GetNextSibling(current); child; child = GetNextSibling(child))
        if (NameMatches(child, step.name))
            return child;
    return 0;
}

// Walks the levels depth first until the last level yields a node that passes the literal.
void ParseTreeImp::Advance(QVTREEPOS& pos, bool resume)
{
    pos.match = 0;
    long candidate;
    if (!resume) {
        pos.level = 0;
        candidate = FirstCandidate(pos, 0);
    } else {
        // Resumes after the last match stored at the deepest level.
        candidate = NextCandidate(pos, pos.level, pos.steps[pos.level].current);
    }
    while (pos.level >= 0) {
        if (!candidate) {
            // When a level runs out, the search backtracks to the next candidate one level up.
            if (--pos.level < 0)
                break;
            candidate = NextCandidate(pos, pos.level, pos.steps[pos.level].current);
            continue;
        }
        pos.steps[pos.level].current = candidate;
        if (pos.level == pos.count - 1) {
            if (pos.literalLength < 0 || TextEquals(candidate, pos.literal, pos.literalLength)) {
                pos.match = candidate;
                return;
            }
            candidate = NextCandidate(pos, pos.level, candidate);
            continue;
        }
        ++pos.level;
        // The candidate becomes the base from which the next step searches.
        pos.steps[pos.level].base = candidate;
        candidate = FirstCandidate(pos, pos.level);
    }
}

// The returned state keeps a pointer to this tree, so it is valid only while the tree lives and is
// not changed.
QVTREEPOS ParseTreeImp::StartSearch(const char* path, long start)
{
    QVTREEPOS pos;
    Search(pos, path, start);
    return pos;
}

// Starts a search in pos, whose steps beyond those the path sets are never read.
void ParseTreeImp::Search(QVTREEPOS& pos, const char* path, long start)
{
    pos.tree = this;
    if (start <= 0)
        start = GetRoot();
    pos.valid = ParsePath(path, pos) && Valid(start);
    if (!pos.valid) {
        pos.count = 0;
        return;
    }
    // The first step searches from start.
    pos.steps[0].base = start;
    Advance(pos, false);
}

// Returns the current match and moves pos on to the next one. Calling it until it returns 0 visits
// every match.
long ParseTreeImp::NextMatch(QVTREEPOS& pos)
{
    long match = pos.match;
    if (match && pos.valid)
        Advance(pos, true);
    return match;
}

// Reuses findPos_, so each call overwrites the state left by the previous one.
long ParseTreeImp::FindNode(const char* path, long start)
{
    // What a fresh search state holds, apart from the cleared steps.
    findPos_.count = 0;
    findPos_.level = -1;
    findPos_.literal[0] = 0;
    findPos_.literalLength = -1;
    findPos_.valid = false;
    findPos_.match = 0;
    Search(findPos_, path, start);
    return findPos_.match;
}

// Layout: the magic, an int32 version, a linked byte and an int32 count, then count stored nodes,
// each with its next-sibling index. After them come an int32 string count and then each string's
// int32 length and bytes, all in native byte order. The file must already exist, since it is
// opened with "r+b". Returns 1 on success, else 0.
long ParseTreeImp::Serialize(const char* path, long offset, int write)
{
    FILE* file = path && *path ? fopen(path, "r+b") : nullptr;
    if (!file)
        return 0;
    bool ok = fseek(file, offset, SEEK_SET) == 0;
    if (write) {
        int32_t version = kTreeVersion;
        char linked = linked_ ? 1 : 0;
        int32_t count = static_cast<int32_t>(count_);
        int32_t strings = static_cast<int32_t>(strings_.GetSize());
        ok = ok && fwrite(kTreeMagic, kTreeMagicLength, 1, file) == 1 && fwrite(&version, 4, 1, file) == 1 &&
             fwrite(&linked, 1, 1, file) == 1 && fwrite(&count, 4, 1, file) == 1;
        for (long j = 0; ok && j < count_; ++j) {
            // The next sibling is stored as an absolute index, so the distance encoding does not
            // reach the file.
            const QVStoredTreeNode stored{nodes_[j], static_cast<int32_t>(linked_ ? LinkedNext(j) : 0)};
            ok = fwrite(&stored, sizeof stored, 1, file) == 1;
        }
        ok = ok && fwrite(&strings, 4, 1, file) == 1;
        for (long i = 0; ok && i < strings; ++i) {
            const char* text = String(i);
            int32_t length = static_cast<int32_t>(strlen(text));
            ok = fwrite(&length, 4, 1, file) == 1 && fwrite(text, 1, length, file) == static_cast<size_t>(length);
        }
        return fclose(file) == 0 && ok ? 1 : 0;
    }
    long fileSize = GetFileSize(file);
    char magic[kTreeMagicLength];
    int32_t version = 0, count = 0, strings = 0;
    char linked = 0;
    // count is bounded by the bytes left in the file, so a corrupt count cannot make a huge
    // allocation.
    ok = ok && fread(magic, kTreeMagicLength, 1, file) == 1 && memcmp(magic, kTreeMagic, kTreeMagicLength) == 0 &&
         fread(&version, 4, 1, file) == 1 && version == kTreeVersion && fread(&linked, 1, 1, file) == 1 &&
         fread(&count, 4, 1, file) == 1 && count >= 1 &&
         count <= (fileSize - ftell(file)) / static_cast<long>(sizeof(QVStoredTreeNode));
    // Room for the links is allocated after the nodes, as Link would need.
    QVTreeNode* nodes = ok ? static_cast<QVTreeNode*>(malloc(sizeof(QVTreeNode) * (count + LinkRoom(count)))) : nullptr;
    std::vector<int32_t> next;
    ok = nodes != nullptr;
    if (ok)
        next.resize(count);
    for (long j = 0; ok && j < count; ++j) {
        QVStoredTreeNode stored;
        ok = fread(&stored, sizeof stored, 1, file) == 1;
        nodes[j] = stored.node;
        next[j] = stored.next;
    }
    // At least one string is required, so that index 0 exists.
    ok = ok && fread(&strings, 4, 1, file) == 1 && strings >= 1 && strings <= (fileSize - ftell(file)) / 4;
    PtrArray loaded;
    for (long i = 0; ok && i < strings; ++i) {
        int32_t length = 0;
        ok = fread(&length, 4, 1, file) == 1 && length >= 0 && length <= fileSize - ftell(file);
        char* text = ok ? static_cast<char*>(malloc(length + 1)) : nullptr;
        ok = text && fread(text, 1, length, file) == static_cast<size_t>(length) && loaded.Add(text) >= 0;
        // On failure the buffer is emptied before it is freed.
        if (text)
            text[ok ? length : 0] = 0;
        if (!ok)
            free(text);
    }
    // Every link inside the stored nodes must stay inside the stored tables.
    for (long j = 1; ok && j < count; ++j) {
        const QVTreeNode& n = nodes[j];
        // Node 0 is not checked, and it is loaded as stored.
        ok =
            n.parent >= 0 && n.parent < j && (next[j] == 0 || (next[j] > j && next[j] < count)) && n.length >= 0 &&
            (n.symbol != QV_NODE_LITERAL || (n.value >= 0 && n.value < strings && n.start >= 0 && n.start < strings)) &&
            (n.symbol == QV_NODE_LITERAL || n.start >= 0);
    }
    fclose(file);
    if (!ok) {
        for (long i = 0; i < loaded.GetSize(); ++i)
            free(loaded.GetAt(i));
        free(nodes);
        return 0;
    }
    for (long i = 0; i < strings_.GetSize(); ++i)
        free(strings_.GetAt(i));
    strings_.RemoveAll();
    for (long i = 0; i < loaded.GetSize(); ++i)
        strings_.Add(loaded.GetAt(i));
    // The old array is freed rather than kept as a spare.
    free(nodes_);
    nodes_ = nodes;
    count_ = count;
    capacity_ = count + LinkRoom(count);
    // The links are rebuilt from the stored indices in the room after the nodes. An unlinked tree
    // stored only zeros.
    next_ = reinterpret_cast<uint16_t*>(nodes_ + count_);
    memset(next_, 0, sizeof(uint16_t) * count_);
    farNext_.clear();
    for (long j = 0; j < count_; ++j)
        if (next[j])
            SetNext(j, next[j]);
    linked_ = linked != 0;
    return 1;
}
