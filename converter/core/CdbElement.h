#pragma once

#include <string>
// Base of every element a script command creates: a labelled object in the one element
// database that writes its records into packed data, and optionally saves itself into a
// chunk file and is re-created from one through the factory table.
#include "converter/core/CNamedArrayElement.h"
#include "converter/core/ConsoleOutput.h"

#include <string>

class CDatabase;
class CZRiffFile;
class CZelWriter;

class CdbElement : public CNamedArrayElement {
public:
    typedef CdbElement* (*CreateFunction)(const char* label, CDatabase* database);

    // Elements are always labelled: this form stops the converter.
    CdbElement();
    // Fatal when the label is already taken in the database.
    CdbElement(const char* label, CDatabase* database);
    ~CdbElement() override;

    virtual void Diagnostic();
    virtual void Dump(CZelWriter& writer);
    // Save and Load return true on failure.
    virtual bool Save(CZRiffFile& file, int formatVersion);
    virtual bool Load(CZRiffFile& file, int elementVersion);
    // 0: the class cannot be saved.
    virtual unsigned long GetTypeId() const { return 0; }
    virtual unsigned long GetVersion() const { return 0; }

    const char* GetLabel() const { return GetName(); }
    CDatabase* GetDatabase() const { return Database; }
    // "script(line)" of the statement that made the element: art is read and checked when the
    // output is written, after the script, and its errors still name the statement.
    const SourcePlace& GetPlace() const { return Place; }

    // A label the converter made up (an automatic string, an unlabelled layout block) was never
    // seen by the script's author: when a label the author writes later takes its key, the
    // made-up one moves to another name. Whoever refers to such an element keeps the element,
    // not its name, and asks for the label when writing.
    void MarkMadeUp() { MadeUp = true; }
    bool IsMadeUp() const { return MadeUp; }
    void MakeWay();

    static unsigned long RegisterFactory(const char* className, CreateFunction create);
    static CdbElement* CreateElement(unsigned long typeId, const char* label, CDatabase* database);
    static const char* GetClassName(const CdbElement* element);

private:
    bool MadeUp = false; // first: it fits behind the named base's members
    CDatabase* Database = nullptr;
    SourcePlace Place;
};

// Refers to an element by the label a script wrote, or to an element with a made-up label by the
// element itself, since that label may still change while the script is read.
struct CdbLabelRef {
    std::string Name;
    const CdbElement* MadeUp = nullptr;

    std::string Label() const { return MadeUp ? MadeUp->GetLabel() : Name; }
    bool Empty() const { return !MadeUp && Name.empty(); }
};
