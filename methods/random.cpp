#include "methods/random.hpp"

#include <cmath>

namespace quorvane {

float random(RandomSeeds& rand) {
  rand.s1 = 171 * rand.s1 % 30269;
  rand.s2 = 172 * rand.s2 % 30307;
  rand.s3 = 170 * rand.s3 % 30323;
  if (rand.s1 < 0) rand.s1 += 30269;
  if (rand.s2 < 0) rand.s2 += 30307;
  if (rand.s3 < 0) rand.s3 += 30323;
  const float sum = (static_cast<float>(rand.s1) / 30269.0f +
                     static_cast<float>(rand.s2) / 30307.0f) +
                    static_cast<float>(rand.s3) / 30323.0f;
  // sum is below 3, so taking off its whole part is exact.
  return sum - std::floor(sum);
}

}  // namespace quorvane
