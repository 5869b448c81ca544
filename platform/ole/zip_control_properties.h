/*
 * Declares the zip control's dispatch interface once, as an X-macro, and expands it into a
 * constexpr table of dispatch id, name and variant type. The enum below names the ids the code
 * acts on. Each of those must keep the number its property has in the macro (ZipFile 6, FileSpec
 * 13, Status 15, Action 17, DestPath 43), because nothing ties the two together at compile time.
 */
#pragma once
// The zip control's type library: its 45 properties as X(dispatch id, name, variant type).
// Every property has a get and a put under the same id and type.

#include "platform/ole/dispatch.h"

// The rows run from 1 to 45 in order without gaps, so a property's row in kZipControlProperties
// sits at index dispId - 1. Each type token must name an enumerator of VarType.
#define OLE_ZIP_CONTROL_PROPERTIES(X) \
  X(1, CreateDirs, Bool)              \
  X(2, Recurse, Bool)                 \
  X(3, ReadOnly, Bool)                \
  X(4, FileCount, I4)                 \
  X(5, QUnZip, BStr)                  \
  X(6, ZipFile, BStr)                 \
  X(7, QZip, BStr)                    \
  X(8, Prompts, Bool)                 \
  X(9, MultiRest, I4)                 \
  X(10, MultiFirst, I4)               \
  X(11, MultiVolume, Bool)            \
  X(12, MoveFiles, Bool)              \
  X(13, FileSpec, BStr)               \
  X(14, ExcludeSpec, BStr)            \
  X(15, Status, I2)                   \
  X(16, Cancel, Bool)                 \
  X(17, Action, UserDefined)          \
  X(18, ZipComment, BStr)             \
  X(19, Encrypted, Bool)              \
  X(20, Attributes, I2)               \
  X(21, Method_, I2)                  \
  X(22, CompSize, I4)                 \
  X(23, OrigSize, I4)                 \
  X(24, CRC, I4)                      \
  X(25, Time, BStr)                   \
  X(26, Date_, BStr)                  \
  X(27, Comment, BStr)                \
  X(28, FileName, BStr)               \
  X(29, DirIndex, I4)                 \
  X(30, AfterDate, BStr)              \
  X(31, BeforeDate, BStr)             \
  X(32, UseVolLabel, BStr)            \
  X(33, CompMethod, UserDefined)      \
  X(34, EntryTypes, UserDefined)      \
  X(35, ExtractFreshen, UserDefined)  \
  X(36, FileArchiveBit, UserDefined)  \
  X(37, IncludeHidSys, UserDefined)   \
  X(38, MultiVolumeType, UserDefined) \
  X(39, Overwrite, UserDefined)       \
  X(40, StorePaths, UserDefined)      \
  X(41, ZipFileDate, UserDefined)     \
  X(42, LongFileNames, Bool)          \
  X(43, DestPath, BStr)               \
  X(44, Password, BStr)               \
  X(45, ExtractVolLabel, Bool)

namespace ole {

struct ZipControlProperty {
  int32_t dispId;
  const char* name;
  VarType type;
};

// Each row's name is the stringized macro argument, so X(6, ZipFile, BStr) becomes {6, "ZipFile",
// VarType::BStr}.
inline constexpr ZipControlProperty kZipControlProperties[] = {
#define OLE_ZIP_PROPERTY_ENTRY(id, name, type) {id, #name, VarType::type},
    OLE_ZIP_CONTROL_PROPERTIES(OLE_ZIP_PROPERTY_ENTRY)
#undef OLE_ZIP_PROPERTY_ENTRY
};

// Dispatch ids the control itself acts on, and its about-box method.
enum ZipDispId : int32_t {
  kZipDispZipFile = 6,
  kZipDispFileSpec = 13,
  kZipDispStatus = 15,
  kZipDispAction = 17,
  kZipDispDestPath = 43,
  // The about-box id lies outside 1 to 45, so it has no row in the table.
  kZipDispAboutBox = -552,
};

// Values of Action.
inline constexpr int32_t ZipActionNone = 0;
// Only these four Action values are named; 1 and 3 to 5 have no constant here.
inline constexpr int32_t ZipActionCompress = 2;
inline constexpr int32_t ZipActionExtract = 6;
inline constexpr int32_t ZipActionCheck = 7;

}  // namespace ole
