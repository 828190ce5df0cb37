#include "OrxBase/scan/StaticVector.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Orxv4m8p0i23502t0 {
namespace {

template <class V>
class StaticVectorTest : public ::testing::Test {};

using Instantiations = ::testing::Types<SVec3d<unsigned short>, SVec3d<int>, SVec3d<unsigned int>, SVec3d<double>,
                                        SVec5d<unsigned short>, SVec5d<int>, SVec5d<unsigned int>, SVec5d<double>>;
TYPED_TEST_SUITE(StaticVectorTest, Instantiations);

template <class V>
constexpr int elementsOf() {
  return sizeof(V) / sizeof(typename V::value_type);
}

TYPED_TEST(StaticVectorTest, SizeIsTheElementCountWhateverTheType) {
  TypeParam v;
  EXPECT_EQ(v.size(), elementsOf<TypeParam>());
  EXPECT_TRUE(v.size() == 3 || v.size() == 5);
}

TYPED_TEST(StaticVectorTest, ElementsAreStoredInIndexOrderAndCopiedElementWise) {
  using T = typename TypeParam::value_type;
  TypeParam v;
  for (int i = 0; i < v.size(); ++i) v[i] = static_cast<T>(10 * i + 7);
  // Index order in memory, nothing in front.
  T raw[5];
  std::memcpy(raw, &v, sizeof v);
  for (int i = 0; i < v.size(); ++i) EXPECT_EQ(raw[i], static_cast<T>(10 * i + 7)) << i;

  TypeParam copy;
  copy = v;
  v[0] = T{1};
  const TypeParam& view = copy;
  for (int i = 0; i < copy.size(); ++i) EXPECT_EQ(view[i], static_cast<T>(10 * i + 7)) << i;
  EXPECT_FALSE(copy == v);
  v[0] = T{7};
  EXPECT_TRUE(copy == v);
}

TYPED_TEST(StaticVectorTest, ClearZeroesEveryElement) {
  using T = typename TypeParam::value_type;
  TypeParam v;
  std::memset(static_cast<void*>(&v), 0xA5, sizeof v);
  v.clear();
  for (int i = 0; i < v.size(); ++i) EXPECT_EQ(v[i], T{}) << i;
  unsigned char zero[sizeof v] = {};
  EXPECT_EQ(std::memcmp(&v, zero, sizeof v), 0) << "all bits zero, 0.0 for double";
}

TEST(StaticVector, ValueInitialisationIsZeroTheDefaultLeavesTheElements) {
  SVec5d<int> zero{};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(zero[i], 0);
  static_assert(std::is_trivially_default_constructible_v<SVec5d<unsigned short>>,
                "point arrays are made without touching their elements");
}

}  // namespace
}  // namespace Orxv4m8p0i23502t0
