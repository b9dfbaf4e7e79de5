#pragma once

#include "qvrn/PtrArray.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class GrammarContext;
class QVGrammar;
class QVInputStream;
class ParseTreeImp;

#pragma pack(push, 1)
// One node of a parse tree. Symbol nodes hold the instruction that made them, context nodes
// have symbol -2 and literal nodes -1 (their value and start are string indices). A node's next
// sibling is not kept here: the links are made once the tree is finished, past its last node, so
// that a parse, which holds its frames and its input besides, never holds them.
struct QVTreeNode {
    int32_t parent;
    int32_t symbol;
    int32_t value;
    int32_t start;
    int32_t length;
};
static_assert(sizeof(QVTreeNode) == 20, "tree node is held as 20 bytes");
// A node as a stored tree holds it: the node and its next sibling.
struct QVStoredTreeNode {
    QVTreeNode node;
    int32_t next;
};
static_assert(sizeof(QVStoredTreeNode) == 24, "tree node is stored as 24 bytes");
#pragma pack(pop)

const int32_t QV_NODE_LITERAL = -1;
const int32_t QV_NODE_CONTEXT = -2;

// A search over a tree with the path language: "Name", "*Name", "^Name", "^*Name", ".N",
// "/Root", steps joined with ".", and an optional ="literal" the match's text must equal.
class QVTREEPOS {
public:
    QVTREEPOS();
    bool operator==(int value) const { return match == 0 && value == 0; }
    bool operator!=(int value) const { return !(*this == value); }

    struct Step {
        long childIndex; // -1 = any
        char name[65];
        int direction; // 0 root, 1 down, -1 up
        bool anyDepth;
        long base;
        long current;
    };
    Step steps[32];
    ParseTreeImp* tree;
    long count;
    long level;
    char literal[257];
    long literalLength;
    bool valid;
    long match;
};

// The tree of a finished parse as the runtime's callers walk it.
class QVParseTree {
public:
    virtual ~QVParseTree() = default;
    virtual long GetNodeCount() = 0;
    virtual long GetRoot() = 0;
    virtual long GetParent(long node) = 0;
    virtual long GetChild(long node, long index) = 0;
    virtual long GetNumChildren(long node) = 0;
    virtual long IsLeaf(long node) = 0;
    virtual QVTREEPOS StartSearch(const char* path, long start) = 0;
    virtual long NextMatch(QVTREEPOS& pos) = 0;
    virtual long FindNode(const char* path, long start) = 0;
    virtual long FindInDocumentOrder(const char* text, long from, long scope, long flags) = 0;
    virtual char* GetNodeName(long node, char* dst, long len) = 0;
    virtual char* GetNodeText(long node, char* dst, long len) = 0;
    virtual long GetNodeTextAsLong(long node) = 0;
    virtual int GetNodeTextAsInt(long node) = 0;
    virtual long GetNodeLength(long node) = 0;
    virtual long GetNodeStart(long node) = 0;
    virtual long GetNodeKind(long node) = 0;
    virtual long GetNodeValue(long node) = 0;
    virtual long GetNumDescendants(long node) = 0;
    virtual long GetNextSibling(long node) = 0;
    virtual long GetPrevSibling(long node) = 0;
    virtual long GetChildIndex(long node) = 0;
    virtual long GetDepth(long node) = 0;
    virtual long Reserved24() = 0;
    virtual long Reserved25() = 0;
    virtual long GetNodeNameId(long node) = 0;
    virtual const char* GetNodeTextPointer(long node) = 0;
    virtual long FindChild(long node, long nameId, int recursive) = 0;
};

class ParseTreeImp final : public QVParseTree {
public:
    static ParseTreeImp* CreateNew();
    ~ParseTreeImp() override;
    void Initialize(QVGrammar* grammar, QVInputStream* stream);
    void SetOwnsStream(bool owns) { ownsStream_ = owns; }
    QVInputStream* GetStream() const { return stream_; }
    QVGrammar* GetGrammar() const { return grammar_; }
    const QVTreeNode* GetNode(long id) const;
    long Serialize(const char* path, long offset, int write);
    void SetTreeMarker(long n);
    long GetTreeMarker() const { return marker_; }
    // Inline: nearly every skip of whitespace between a frame's items cuts the tree back here.
    void UpdateTreeMarker()
    {
        if (marker_ > count_ - 1)
            marker_ = count_ - 1;
    }

    // Construction by the engine.
    long AddNode(long parent, long symbol, long value, long start, long length);
    long AddLiteralNode(long parent, const char* name, const char* text);
    long AddString(const char* text);
    long AddNumberString(long value);
    void CutBack(long count);
    void SetLength(long node, long length);
    void SetValue(long node, long value);
    void SetParent(long node, long parent);
    void SetStartString(long node, long stringIndex);
    void Link();
    long Count() const { return count_; }
    bool IsLinked() const { return linked_; }
    // Instructions the engine added for one parse only: nodes made by them keep their names.
    void SetDefaultInstructions(long root, long error)
    {
        defaultRoot_ = root;
        defaultError_ = error;
    }
    bool IsErrorNode(long node) const;

    long GetNodeCount() override { return count_ - 1; }
    long GetRoot() override { return count_ > 1 ? 1 : 0; }
    long GetParent(long node) override;
    long GetChild(long node, long index) override;
    long GetNumChildren(long node) override;
    long IsLeaf(long node) override;
    QVTREEPOS StartSearch(const char* path, long start) override;
    long NextMatch(QVTREEPOS& pos) override;
    long FindNode(const char* path, long start) override;
    long FindInDocumentOrder(const char* text, long from, long scope, long flags) override;
    char* GetNodeName(long node, char* dst, long len) override;
    char* GetNodeText(long node, char* dst, long len) override;
    long GetNodeTextAsLong(long node) override;
    int GetNodeTextAsInt(long node) override;
    long GetNodeLength(long node) override;
    long GetNodeStart(long node) override;
    long GetNodeKind(long node) override;
    long GetNodeValue(long node) override;
    long GetNumDescendants(long node) override;
    long GetNextSibling(long node) override;
    long GetPrevSibling(long node) override;
    long GetChildIndex(long node) override;
    long GetDepth(long node) override;
    long Reserved24() override { return 0; }
    long Reserved25() override { return 0; }
    long GetNodeNameId(long node) override;
    const char* GetNodeTextPointer(long node) override;
    long FindChild(long node, long nameId, int recursive) override;

    // The whole text of a node, however long.
    bool CopyNodeText(long node, char* dst, long len, long& written);
    long GetNodeTextLength(long node);
    // A node's name and its whole text where the tree keeps them, without a copy: the name and
    // its length for the tree's life ("" for no node), the text (not terminated; null where it
    // is nowhere) until the input is read again.
    const char* NodeName(long node, size_t& length);
    const char* NodeText(long node, long& length);

private:
    ParseTreeImp() = default;
    bool Valid(long node) const { return node >= 1 && node < count_; }
    const char* String(long index) const;
    long SubtreeEnd(long node) const;
    bool NameMatches(long node, const char* name);
    // The whole name of a valid node, as GetNodeName gives it before cutting it to size, with
    // its length. Inline: the converter names every child of every statement.
    const char* NodeNameText(long node, size_t& length)
    {
        const int32_t symbol = nodes_[node].symbol;
        if (static_cast<uint32_t>(symbol) < nameSlots_.size() && nameSlots_[symbol] && symbol != defaultRoot_ &&
            symbol != defaultError_) {
            const NameRef& known = names_[nameSlots_[symbol]];
            length = known.length;
            return known.text;
        }
        return NameNewSymbol(node, length);
    }
    const char* NameNewSymbol(long node, size_t& length);
    const char* UncachedNodeName(const QVTreeNode& n);
    void CacheName(long symbol, const char* name, size_t length);
    bool TextEquals(long node, const char* text, long length);
    long FirstCandidate(QVTREEPOS& pos, long level);
    long NextCandidate(QVTREEPOS& pos, long level, long current);
    void Advance(QVTREEPOS& pos, bool resume);
    bool ParsePath(const char* path, QVTREEPOS& pos);
    void Search(QVTREEPOS& pos, const char* path, long start);
    bool Grow();
    bool Resize(long capacity);
    // The nodes' room the links of `count` nodes take.
    static long LinkRoom(long count);
    void SetNext(long node, long next);
    long LinkedNext(long node) const;

    QVGrammar* grammar_ = nullptr;
    GrammarContext* context_ = nullptr;
    QVInputStream* stream_ = nullptr;
    bool ownsStream_ = false;
    PtrArray strings_;
    QVTreeNode* nodes_ = nullptr;
    // Each node's next sibling while the tree is linked, as its distance from the node (0: none),
    // in nodes_' block past the last node: a sibling mostly follows a small subtree. The few
    // farther than a distance holds are kFarNext there and looked up here.
    static const uint16_t kFarNext = 0xFFFF;
    uint16_t* next_ = nullptr;
    std::unordered_map<int32_t, int32_t> farNext_;
    long count_ = 0;
    long capacity_ = 0;
    bool linked_ = false;
    long marker_ = 0;
    long defaultRoot_ = -1;
    long defaultError_ = -1;
    // Names of the instructions nodes were made by, formatted once: tree queries compare names
    // on every step of a search.
    std::unordered_map<long, std::string> instructionNames_;
    // The names already given, with their lengths, by symbol: the converter names every child
    // of every statement, and a lookup in the map and a length taken each time cost more than
    // the rest of its query. A slot of 0 is a symbol not named yet; names_[0] is unused.
    struct NameRef {
        const char* text;
        size_t length;
    };
    std::vector<uint16_t> nameSlots_;
    std::vector<NameRef> names_;
    // FindNode's search state, kept between calls: a fresh one clears some 3 KB each time, and
    // the converter asks thousands of times per script.
    QVTREEPOS findPos_;
};
