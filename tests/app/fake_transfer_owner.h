#pragma once
// The owner of the transfers in tests: it keeps what would go to the merge window.

#include <vector>

#include "app/ftp_transfers.h"

namespace app {

class FakeTransferOwner : public TransferOwner {
 public:
  void openMergeWin(const rt::ArrayRef& files) override { opened.push_back(files); }
  const gui::Window* window() const override { return nullptr; }

  std::vector<rt::ArrayRef> opened;
};

}  // namespace app
