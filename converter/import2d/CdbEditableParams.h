#pragma once
// A parameter block: the class of the game object to create and its named, typed field values.
// DefaultParams, LayoutParams, EmbeddedParams and VeskTemplateParams statements all become one
// of these; they differ in the fill-data record written, how a missing label is made up and the
// segment the records go to. A block may derive from another and inherits every field it does
// not set itself.
#include "converter/core/CdbElement.h"
#include "converter/core/ZVariant.h"

#include <string>
#include <vector>

class CType;
class CzParser;

class CdbEditableParams : public CdbElement {
public:
    // One field value of a block. A large script holds a hundred thousand of these, so a field
    // holds only what its kind needs: names in the database's shared texts, and a value's text
    // only where it is part of the value (a label, a name key written as a name).
    struct UParamDefinition {
        const char* Name = ""; // the field's member label; empty only for embedded fields
        // The name's key, kept beside it: every field of a block is checked against every other
        // by key, and the key is what the record stores.
        unsigned long NameKey = 0;
        ZVariant::Packed Value;
        const char* ValueText = nullptr;  // null for numbers
        const CdbElement* Text = nullptr; // the string a "char *" field points at
        int Line = 0;                     // where an embedded field is written, for errors found once all is read
        unsigned char ArrayIndex = 0;
        unsigned char Embedded = 0;  // the value points at an EmbeddedParams block
        unsigned char LabelType = 0; // without an explicit id the value is the writing block's label

        // The value whole, as read (a "char *" field's under its string's label of now).
        ZVariant Variant() const;
    };

    CdbEditableParams(const char* label, CDatabase* database);
    ~CdbEditableParams() override;

    // Reads a parameter statement; the block kind is the statement's command word.
    void Parse(CzParser& parser, int node);
    // Appends the block's effective fields: its own first, then those inherited that it does
    // not override (same name and array index).
    void CollectParams(std::vector<UParamDefinition*>& list);
    void Dump(CZelWriter& writer) override;

    const char* FillDataType() const { return m_FillDataType; }
    const std::vector<UParamDefinition>& Fields() const { return m_Fields; }

    // Labels of unlabelled LayoutParams count over the whole run, across files and platforms.
    static void ResetLayoutCounter() { s_LayoutCounter = 1; }

private:
    void ReadKind(CzParser& parser, int node, const std::string& kind);
    struct SpecParts;
    static SpecParts ReadSpecParts(CzParser& parser, int spec);
    void ReadParamSpec(CzParser& parser, int spec);
    void WarnIfSetTwice(CzParser& parser, size_t first, const std::vector<int>& fieldNodes);
    void ReadCharPointer(CzParser& parser, int spec, const SpecParts& parts, UParamDefinition& field, ZVariant& value);
    void NoteForLayoutSave(CzParser& parser, int node);
    CdbEditableParams* FindParent() const;
    CdbEditableParams* FindBlock(const std::string& label) const;
    std::string SourceFileLabel(const CZelWriter& writer);
    void CollectParams(std::vector<UParamDefinition*>& list, std::vector<const CdbEditableParams*>& chain);
    struct RecordLayouts;
    static RecordLayouts& Layouts();
    void DumpExtraData(CZelWriter& writer, RecordLayouts& layouts);
    void RequireEmbeddedBlock(const UParamDefinition& field);
    std::string EmbeddingFault(const UParamDefinition& field, const CdbEditableParams& block) const;
    struct RingFreeBlocks;
    struct RingStep;
    std::vector<CdbEditableParams*> DefaultsOfObject(RingFreeBlocks& kept) const;
    void RequireNoEmbeddingRing(const std::vector<UParamDefinition*>& fields);
    std::string RingName() const;
    [[noreturn]] static void RefuseEmbeddingRing(const std::vector<RingStep>& path, const CdbEditableParams* named,
                                                 const UParamDefinition& field, const CdbEditableParams& holder);
    bool Owns(const UParamDefinition& field) const;
    const CdbEditableParams* OwnerOf(const UParamDefinition& field) const;
    struct FieldRecord;
    void DumpField(CZelWriter& writer, const FieldRecord& record, const UParamDefinition& field,
                   unsigned long embeddedFlag);

    std::vector<UParamDefinition> m_Fields;
    const char* m_FillDataType = ""; // the record type's name, one of four
    std::string m_CreateType;
    const char* m_DerivedFrom = ""; // in the database's shared texts
    const char* m_SourceFile = "";  // in the database's shared texts
    // What the editor's layout save checks before it writes into the block (LayoutSource.h).
    unsigned long m_TextPrint = 0;
    bool m_InLayoutScript = false;
    int m_Player = -1;
    unsigned char m_Template = 0;

    static int s_LayoutCounter;
};
