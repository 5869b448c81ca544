/*
 * Writes and reads a single stream of an OLE compound file through libgsf. Each libgsf object is
 * held by a GsfPtr, so it is unreferenced on leaving scope, also when rt::raise throws. Writing
 * builds a chain of outputs: the file sink, the compound root over it, then one child per path
 * name, with the last child the stream; they are closed innermost first. Reading opens the file
 * and the compound root, then looks the stream up by the whole name list.
 */
#include "platform/ole/compound_file.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <memory>
#include <mutex>
#include <vector>

#include "platform/rt/error.h"

namespace ole {
namespace {

// unique_ptr never calls its deleter on null, so only objects actually held are unreferenced.
struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GsfPtr = std::unique_ptr<T, Unref>;

// gsf_init runs once per process, before the first libgsf call, even when threads race to it.
void initGsf() {
  static std::once_flag once;
  std::call_once(once, [] { gsf_init(); });
}

// Takes the GError and frees it before raising. A null error, which the compound root can leave,
// gives the generic text.
[[noreturn]] void raiseFileError(int genCode, const char* operation, GError* error,
                                 const std::filesystem::path& file) {
  std::string text = error ? error->message : "not a compound storage file";
  if (error) g_error_free(error);
  rt::raise(genCode, "OLE", operation, text, file.string());
}

// Closes an output, then the storages above it, innermost first.
bool closeAll(std::vector<GsfPtr<GsfOutput>>& outputs) {
  bool ok = true;
  // The close comes before "&& ok", so every output is closed even after an earlier one failed.
  for (auto it = outputs.rbegin(); it != outputs.rend(); ++it)
    ok = gsf_output_close(it->get()) && ok;
  return ok;
}

}  // namespace

void writeCompoundStream(const std::filesystem::path& file, std::span<const std::string> path,
                         const std::string& data) {
  initGsf();
  GError* error = nullptr;
  GsfPtr<GsfOutput> sink(gsf_output_stdio_new(file.c_str(), &error));
  if (!sink) raiseFileError(rt::EG_CREATE, "writeCompoundStream", error, file);
  std::vector<GsfPtr<GsfOutput>> outputs;
  // outputs[0] is the compound root over the sink.
  outputs.emplace_back(GSF_OUTPUT(gsf_outfile_msole_new(sink.get())));
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Every name but the last becomes a storage; the last is the stream the data goes into.
    bool isStorage = i + 1 < path.size();
    outputs.emplace_back(
        gsf_outfile_new_child(GSF_OUTFILE(outputs.back().get()), path[i].c_str(), isStorage));
  }
  bool ok = gsf_output_write(outputs.back().get(), data.size(),
                             reinterpret_cast<const guint8*>(data.data()));
  // The outputs are closed before a failed write is reported, so a partly written file is still
  // closed.
  if (!closeAll(outputs) || !ok)
    rt::raise(rt::EG_WRITE, "OLE", "writeCompoundStream", "write error", file.string());
}

std::optional<std::string> readCompoundStream(const std::filesystem::path& file,
                                              std::span<const std::string> path) {
  initGsf();
  GError* error = nullptr;
  GsfPtr<GsfInput> source(gsf_input_stdio_new(file.c_str(), &error));
  if (!source) raiseFileError(rt::EG_OPEN, "readCompoundStream", error, file);
  GsfPtr<GsfInfile> root(gsf_infile_msole_new(source.get(), &error));
  if (!root) raiseFileError(rt::EG_OPEN, "readCompoundStream", error, file);
  std::vector<const char*> names;
  for (const auto& name : path) names.push_back(name.c_str());
  // The name list ends in null for gsf_infile_child_by_aname.
  names.push_back(nullptr);
  GsfPtr<GsfInput> stream(gsf_infile_child_by_aname(root.get(), names.data()));
  // A missing storage or stream is no error, only nothing.
  if (!stream) return std::nullopt;
  std::string data(static_cast<std::size_t>(gsf_input_size(stream.get())), '\0');
  // An empty stream gives an empty string without any read.
  if (!data.empty() &&
      !gsf_input_read(stream.get(), data.size(), reinterpret_cast<guint8*>(data.data())))
    rt::raise(rt::EG_READ, "OLE", "readCompoundStream", "read error", file.string());
  return data;
}

}  // namespace ole
