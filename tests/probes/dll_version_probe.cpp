// A shared library that reports a version through DllGetVersion, as the version tests load it.
// Built a second time without the export. The test may change what it reports.

#include <cstdint>

extern "C" {

// What the next call gives: its result and the four numbers.
__attribute__((visibility("default"))) int32_t dllProbeResult = 0;
__attribute__((visibility("default"))) uint32_t dllProbeVersion[4] = {6, 1, 7601, 2};

#ifndef WITHOUT_DLLGETVERSION
__attribute__((visibility("default"))) int32_t DllGetVersion(uint32_t* info) {
  constexpr int32_t kInvalidArgument = static_cast<int32_t>(0x80070057);
  if (info[0] != 20) return kInvalidArgument;
  if (dllProbeResult != 0) return dllProbeResult;
  for (int i = 0; i < 4; ++i) info[i + 1] = dllProbeVersion[i];
  return 0;
}
#endif
}
