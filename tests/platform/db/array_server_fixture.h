#pragma once
// A fixture for in-memory table servers: a three-column structure, rows r1..rn, and a client
// that records the notifications it receives.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/in_memory/array_server.h"
#include "platform/rt/strings.h"
#include "platform/rt/switches.h"

namespace rt {
// Values in test messages: type letter and text.
inline void PrintTo(const Value& value, std::ostream* out) {
  *out << value.typeLetter() << '"' << AsString(value) << '"';
}
}  // namespace rt

namespace db::testing {

using Kinds = std::vector<int>;
constexpr int kFieldChanged = NOTIFYFIELDCHANGE, kClosing = NOTIFYCLOSE, kMove = NOTIFYINTENTTOMOVE,
              kRow = NOTIFYRECORDCHANGE, kBottom = NOTIFYGOBOTTOM, kTop = NOTIFYGOTOP,
              kDeleted = NOTIFYDELETE, kAppended = NOTIFYAPPEND, kReset = NOTIFYFILECHANGE;

// Records what reaches it and answers a move request with `answer`.
class Client : public DataClient {
 public:
  rt::Value Notify(DataServer&, int kind, const rt::Value&) override {
    kinds.push_back(kind);
    return kind == kMove ? answer : rt::Value();
  }
  Kinds take() { return std::exchange(kinds, {}); }
  Kinds kinds;
  rt::Value answer = true;
};

inline rt::ArrayRef structure() {
  return rt::makeArray({rt::makeArray({"Name", "C", 10, 0}), rt::makeArray({"Num", "N", 5, 0}),
                        rt::makeArray({"When", "D", 8, 0})});
}

inline rt::ArrayRef rowOf(const std::string& name, int num = 0) {
  return rt::makeArray({name, num, rt::Date::fromYmd(2024, 1, num > 0 && num < 29 ? num : 1)});
}

// Rows named r1..rn with Num = row number.
inline rt::ArrayRef rows(int n) {
  rt::ArrayRef data = rt::makeArray();
  for (int i = 1; i <= n; ++i) data->push_back(rowOf("r" + std::to_string(i), i));
  return data;
}

inline std::string nameIn(const rt::ArrayRef& data, int row) {
  return data->at(row - 1).array()->at(0).string();
}

template <class Server>
class ArrayServerFixture : public ::testing::Test {
 protected:
  void SetUp() override { hideWas = rt::SetDeleted(false); }
  void TearDown() override {
    if (server) server->UnRegisterClient(&client);
    rt::SetDeleted(hideWas);
  }
  // A server over `data`, with deleted rows hidden when `hide`, rows in `flagged` deleted.
  Server& make(rt::ArrayRef rowsData, bool hide = false, std::vector<int> flagged = {}) {
    if (server) server->UnRegisterClient(&client);
    data = std::move(rowsData);
    rt::SetDeleted(hide);
    server = std::make_shared<Server>(structure(), data);
    for (int n : flagged) {
      server->GoTo(n);
      server->Delete();
    }
    if (!data->empty()) server->GoTo(1);
    server->RegisterClient(&client);
    return *server;
  }
  struct Position {
    int recNo;
    bool bof;
    bool eof;
    friend bool operator==(const Position&, const Position&) = default;
  };
  Position position() const { return {server->RecNo(), server->BoF(), server->EoF()}; }

  bool hideWas = false;
  rt::ArrayRef data;
  std::shared_ptr<Server> server;
  Client client;
};

}  // namespace db::testing
