#pragma once
// The converter's knowledge of the engine's record layouts and named constants, filled from
// the type file (or a preprocessed engine header) and used to write records member by member.
#include "converter/core/CType.h"
#include "converter/core/ZSearchArray.h"
#include "converter/core/ZVariant.h"

#include <memory>
#include <string>
#include <vector>

class CConstant : public CNamedArrayElement {
public:
    CConstant() = default;
    explicit CConstant(const char* name) : CNamedArrayElement(name) {}
    ZVariant Value; // tagged with the constant's type name
};

class CTypeDatabase : public ZSearchxArray<CType> {
public:
    CTypeDatabase();

    // Required and missing is fatal.
    CType* FindType(const char* name, bool required = false) const;
    unsigned long GetConstant(const char* name, bool required = false) const;
    // "there is no constant NAME", and the nearest name when the name is a likely slip of one.
    std::string NoSuchConstant(const char* name) const;
    CConstant* FindConstant(const char* name) const;
    // The first constant in list order with that value whose name begins with prefix and
    // ends with suffix (either may be null).
    CConstant* FindConstantByValue(const char* prefix, const char* suffix, unsigned long value) const;
    // The names of the constants that begin with prefix, without it, in list order.
    std::vector<std::string> ConstantNamesAfter(const char* prefix) const;

    // Without a name a type takes the next generated one.
    CType* NewType(const char* name = nullptr);
    CConstant* NewConstant(const char* name = nullptr);
    // Back to the builtin types only.
    void Reset();
    // Nothing added since construction or the last Reset.
    bool HoldsOnlyBuiltins() const { return OnlyBuiltins; }

    // Everything a load added to a database of builtins only, to be put back into another such
    // database without reading the file again: the same types (builtins marked exported
    // included), members, constants and name index.
    struct Image;
    std::shared_ptr<const Image> Capture() const;
    void Restore(const Image& image);
    // An image as bytes, stamped with the type file text it was read from; and back, null when
    // the bytes are damaged or were made from another text.
    static std::string Pack(const Image& image, const std::string& source);
    static std::shared_ptr<const Image> Unpack(const std::string& bytes, const std::string& source);
    void Diagnostic() const;
    void Save(const char* fileName) const;

private:
    static std::string PackValue(const ZVariant& value);
    static bool UnpackValue(const std::string& bytes, ZVariant& value);
    void AddBuiltins();
    int IndexOfType(const CType* type) const;
    void SetAside();
    bool TakeBack(const Image& image);
    void DropSetAside();

    bool OnlyBuiltins = true;
    // The image the database holds as restored, nothing added since (0: none). Scripts change
    // only the record state of its types, so a Reset sets its types and constants aside whole
    // and the next Restore of the same image takes them back instead of making them again.
    unsigned long RestoredImage = 0;
    unsigned long SetAsideImage = 0;
    std::vector<std::unique_ptr<CType>> SetAsideTypes;
    std::vector<std::unique_ptr<CConstant>> SetAsideConstants;

    ZSearchxArray<CConstant> Constants{256};
};

extern CTypeDatabase TypeDatabase;
