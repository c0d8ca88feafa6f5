// The system's random number generator (Wichmann-Hill, AS 183).
//
// The three seeds are a small state owned by the run and passed by
// reference to whatever draws from it; every run starts from the same seeds,
// so every run draws the same sequence. `random` returns a uniform value in
// [0, 1) and advances the state.
#pragma once

namespace quorvane {

struct RandomSeeds {
  int s1 = 12848;
  int s2 = 13079;
  int s3 = 22085;
};

float random(RandomSeeds& rand);

}  // namespace quorvane
