/*
 * Implements the zip control as a Dispatch over the table kZipControlProperties, keeping each
 * value in values_ at its dispatch id minus one. Load fills the values from stored name=value
 * lines. Invoke reads and writes them, and a put to Action also runs the action through runAction
 * and the zip archive functions, keeping the returned error and its status. writeZipControlStorage
 * stores the shipped values so that a later Load can read them.
 */
#include "platform/ole/zip_control.h"

#include <charconv>

#include "platform/ole/zip_error.h"
#include "platform/rt/error.h"
#include "platform/rt/paths.h"
#include "platform/rt/symbol.h"

namespace ole {
namespace {

const ZipControlProperty* findProperty(int32_t dispId) {
  for (const auto& p : kZipControlProperties)
    if (p.dispId == dispId) return &p;
  return nullptr;
}

// Names are matched without regard to letter case, so compmethod=1 sets CompMethod.
const ZipControlProperty* findProperty(std::string_view name) {
  for (const auto& p : kZipControlProperties)
    if (rt::iequals(p.name, name)) return &p;
  return nullptr;
}

rt::Value emptyValue(VarType type) {
  switch (type) {
    case VarType::Bool:
      return false;
    case VarType::BStr:
      return std::string();
    default:
      return 0;
  }
}

[[noreturn]] void badStoredValue(std::string_view line) {
  rt::raise(rt::EG_CORRUPTION, "OLE", "ZipControl", "bad stored value: " + std::string(line));
}

rt::Value parseValue(VarType type, std::string_view text, std::string_view line) {
  if (type == VarType::BStr) return std::string(text);
  if (type == VarType::Bool) {
    if (text != "true" && text != "false") badStoredValue(line);
    return text == "true";
  }
  int32_t number = 0;
  // The whole text must be a decimal number in 32-bit range, so 12x, an empty value and 3000000000
  // are each refused as a bad stored value.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) badStoredValue(line);
  // toVariant then converts to the property's type, so an I2 property also rejects numbers outside
  // the 16-bit range.
  return toVariant(number, type);
}

// The last part of a Windows-style name.
std::string baseName(std::string_view name) {
  auto cut = name.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

std::vector<std::string> splitBlanks(std::string_view text) {
  std::vector<std::string> items;
  // Runs of blanks separate names and blanks at either end are dropped, so "  a  b " gives a and
  // b.
  for (std::size_t pos = 0; pos < text.size();) {
    auto start = text.find_first_not_of(' ', pos);
    if (start == std::string_view::npos) break;
    auto end = std::min(text.find(' ', start), text.size());
    items.emplace_back(text.substr(start, end - start));
    pos = end;
  }
  return items;
}

}  // namespace

ZipControl::ZipControl() {
  // Every property starts empty for its type, meaning false, an empty string or 0, pushed in table
  // order.
  for (const auto& p : kZipControlProperties) values_.push_back(emptyValue(p.type));
}

void ZipControl::Load(std::string_view values) {
  while (!values.empty()) {
    auto end = std::min(values.find('\n'), values.size());
    std::string_view line = values.substr(0, end);
    // Taking end + 1, capped at the size, also consumes a last line that has no newline.
    values.remove_prefix(std::min(end + 1, values.size()));
    if (line.empty()) continue;
    auto equals = line.find('=');
    const ZipControlProperty* p =
        equals == std::string_view::npos ? nullptr : findProperty(line.substr(0, equals));
    if (!p) badStoredValue(line);
    property(p->dispId) = parseValue(p->type, line.substr(equals + 1), line);
  }
}

std::string ZipControl::DesignValues() {
  // CompMethod 1: deflate; Overwrite 1: always; StorePaths 0: base names only.
  return "CreateDirs=false\nRecurse=false\nReadOnly=false\nPrompts=false\n"
         "MultiVolume=false\nMoveFiles=false\nLongFileNames=true\n"
         "CompMethod=1\nOverwrite=1\nStorePaths=0\n";
}

rt::Value& ZipControl::property(int32_t dispId) {
  return values_[static_cast<std::size_t>(dispId - 1)];
}

rt::Value ZipControl::Invoke(int32_t dispId, InvokeKind kind, std::span<const rt::Value> args) {
  // AboutBox is accepted as a method and does nothing; any other method id raises member not
  // found.
  if (dispId == kZipDispAboutBox && kind == InvokeKind::Method) return {};
  const ZipControlProperty* p = findProperty(dispId);
  if (!p || kind == InvokeKind::Method)
    rt::raise(rt::EG_NOMETHOD, "OLE", "Invoke", "member not found: " + std::to_string(dispId));
  if (kind == InvokeKind::PropertyGet) return property(dispId);
  if (args.size() != 1) rt::raise(rt::EG_ARG, "OLE", p->name, "a put takes one value");
  property(dispId) = toVariant(args[0], p->type);
  if (dispId == kZipDispAction) {
    // The action runs to its end before Invoke returns. Its error is kept for LastError, and its
    // status is copied into Status as a 16-bit integer, 0 after success.
    lastError_ = runAction(args[0].integer());
    property(kZipDispStatus) = static_cast<int16_t>(zipStatus(lastError_));
  }
  return {};
}

std::vector<std::string> ZipControl::fileSpecItems() {
  const rt::Value& spec = property(kZipDispFileSpec);
  if (spec.isString()) return splitBlanks(spec.string());
  std::vector<std::string> items;
  // A FileSpec that is not a string is taken to be an array, and its empty strings are dropped.
  for (const auto& item : *spec.array())
    if (!item.string().empty()) items.push_back(item.string());
  return items;
}

rt::Error ZipControl::runAction(int32_t action) {
  try {
    const std::string& zipFile = property(kZipDispZipFile).string();
    // ZipActionNone succeeds before the archive name is checked; every other action needs one.
    if (action == ZipActionNone) return {};
    if (zipFile.empty()) return zipError(ZipStatus::BadRequest, "Action", "No archive named", "");
    auto archive = rt::hostPath(zipFile);
    switch (action) {
      case ZipActionCompress: {
        std::vector<ZipSource> sources;
        for (const auto& item : fileSpecItems())
          sources.push_back({rt::hostPath(item), baseName(item)});
        return compressFiles(archive, sources);
      }
      case ZipActionCheck:
        return checkArchive(archive, keepGoing_);
      case ZipActionExtract: {
        auto dest = rt::hostPath(property(kZipDispDestPath).string());
        return extractFiles(archive, fileSpecItems(), dest, keepGoing_);
      }
      default:
        return zipError(ZipStatus::BadRequest, "Action", "Unknown action " + std::to_string(action),
                        zipFile);
    }
  } catch (const rt::RuntimeError& e) {  // a name that maps to no host path
    // A raised rt::RuntimeError becomes a BadRequest error carrying its description and file, so a
    // put to Action returns normally with the failure in Status.
    return zipError(ZipStatus::BadRequest, "Action", e.error().description, e.error().fileName);
  }
}

void writeZipControlStorage(const std::filesystem::path& folder) {
  writeStoredControl(folder / kZipControlStorage.fileName, kZipControlStorage,
                     {ZipControl::kClassName, ZipControl::DesignValues()});
}

}  // namespace ole
