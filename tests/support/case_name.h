// Names each case of a parameterised suite by the Name of its parameter:
//   INSTANTIATE_TEST_SUITE_P(Suite, Test, ::testing::Values(...), test::CaseName{});
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace ashtrek::test {

struct CaseName {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& tested) const {
    return std::string(tested.param.Name);
  }
};

}  // namespace ashtrek::test
