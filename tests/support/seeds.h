#pragma once
// The seeds of a randomized test: each seed is one instance of a parameterized test, named
// "seed<n>". The test command runs the test's own fixed list; TAXSYNC_SEEDS (seeds separated by
// commas) runs those instead, as scripts/seeds.sh does with fresh ones.
//
//   INSTANTIATE_TEST_SUITE_P(Seeds, Model, testing::ValuesIn(test::seeds({3, 17})),
//                            test::seedName);

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace test {

inline std::vector<uint32_t> seeds(std::initializer_list<uint32_t> fixed) {
  const char* given = std::getenv("TAXSYNC_SEEDS");
  if (!given || !*given) return fixed;
  std::vector<uint32_t> chosen;
  std::istringstream list(given);
  for (std::string seed; std::getline(list, seed, ',');)
    if (!seed.empty()) chosen.push_back(static_cast<uint32_t>(std::stoul(seed)));
  return chosen;
}

inline std::string seedName(const testing::TestParamInfo<uint32_t>& info) {
  return "seed" + std::to_string(info.param);
}

}  // namespace test
