#include "input/chronology_search.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace quorvane {
namespace {

namespace fs = std::filesystem;

constexpr double R = 6387.19513172506;
constexpr double pi = 3.14159265358979323846;

// The haversine form of the central angle: independent of the cosine rule
// that `gcd` uses, and well conditioned for short distances.
double haversine_km(double lon1, double lat1, double lon2, double lat2) {
  const double rad = pi / 180.0;
  const double dlat = (lat2 - lat1) * rad, dlon = (lon2 - lon1) * rad;
  const double h = std::sin(dlat / 2) * std::sin(dlat / 2) +
                   std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::sin(dlon / 2) * std::sin(dlon / 2);
  return 2.0 * std::asin(std::min(1.0, std::sqrt(h))) * R;
}

TEST(ChronologySearchTest, GreatCircleDistanceAgainstClosedForms) {
  struct Case {
    const char* what;
    float lon_p, lat_p, lon_s, lat_s;
    double expected;
  };
  const Case cases[] = {
      {"same place", -110.5f, 35.25f, -110.5f, 35.25f, 0.0},
      {"antipodes on the equator: R pi", 0.0f, 0.0f, 180.0f, 0.0f, R * pi},
      {"antipodes off the equator (cosine clamped)", 20.0f, 10.0f, -160.0f, -10.0f, R * pi},
      {"equator to pole: R pi / 2", 37.0f, 0.0f, -120.0f, 90.0f, R * pi / 2},
      {"one degree across the antimeridian", 179.5f, 0.0f, -179.5f, 0.0f, R * pi / 180},
      {"pole to pole whatever the longitudes", 0.0f, 90.0f, 123.0f, -90.0f, R * pi},
      {"the pole is one place: longitude does not count", 0.0f, 90.0f, 123.0f, 90.0f, 0.0},
      {"one degree from the north pole", 45.0f, 90.0f, -135.0f, 89.0f, R * pi / 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float d = gcd(c.lon_p, c.lat_p, c.lon_s, c.lat_s);
    EXPECT_FALSE(std::isnan(d));
    // Single precision result: a relative 1e-6, plus the acos floor near 0
    // (a cosine rounded to 1 - 2^-53 is an angle of 1.5e-8 rad, 0.1 km).
    EXPECT_NEAR(d, c.expected, 1e-6 * c.expected + 0.1);
  }
  // Ordinary pairs against the haversine form, including longitudes on both
  // sides of the antimeridian.
  const float pairs[][4] = {{-110.0f, 35.0f, -109.32f, 33.8f},   {179.9f, -45.0f, -179.9f, -44.0f},
                            {10.0f, 60.0f, 100.0f, 70.0f},        {-75.0f, -12.0f, 150.0f, 40.0f},
                            {0.0f, 89.99f, 180.0f, 89.99f}};
  for (const auto& p : pairs) {
    const double expected = haversine_km(p[0], p[1], p[2], p[3]);
    EXPECT_NEAR(gcd(p[0], p[1], p[2], p[3]), expected, 1e-6 * expected + 0.1)
        << p[0] << " " << p[1] << " " << p[2] << " " << p[3];
  }
}

class ChronologySearchRun : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() /
             ("quorvane_search_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    channels = std::make_unique<Channels>(folder);
    ASSERT_TRUE(channels->open_new(7, "listing.txt"));
  }
  void TearDown() override {
    channels.reset();
    fs::remove_all(folder);
  }
  // Places a site on the equator `km` east of the point at (0, 0).
  void add_site(double km, YearSpan years = {1600, 2000}) {
    coords.push_back({0.0f, static_cast<float>(km / R * 180.0 / pi)});
    spans.push_back(years);
  }
  SearchResult run(int mins, int minfy = 1700, int last_needed = 1990) {
    header_dist.assign(coords.size(), -1.0f);
    found.assign(coords.size(), -7);
    found_dist.assign(coords.size(), -7.0f);
    return search(mins, radius, 0.0f, 0.0f, coords, spans, header_dist, found, found_dist,
                  *channels, 7, minfy, last_needed);
  }
  std::string listing() {
    channels->close(7);
    std::ifstream in(folder / "listing.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path folder;
  std::unique_ptr<Channels> channels;
  std::vector<SiteCoord> coords;
  std::vector<YearSpan> spans;
  std::vector<float> header_dist, found_dist;
  std::vector<int> found;
  float radius = 100.0f;
};

TEST_F(ChronologySearchRun, WidensUntilMinsAreFound) {
  add_site(260);
  add_site(120);
  add_site(5000, {1750, 2000});  // qualifies by distance only later, never by years
  add_site(180);
  SearchResult result = run(3);
  EXPECT_TRUE(result.enough);
  ASSERT_EQ(result.n_found, 3);
  EXPECT_EQ(radius, 300.0f);
  // Header order, not distance order.
  EXPECT_EQ(found[0], 0);
  EXPECT_EQ(found[1], 1);
  EXPECT_EQ(found[2], 3);
  EXPECT_NEAR(found_dist[0], 260.0, 1e-3);
  EXPECT_NEAR(found_dist[1], 120.0, 1e-3);
  EXPECT_NEAR(found_dist[2], 180.0, 1e-3);
  EXPECT_NEAR(header_dist[3], 180.0, 1e-3);
  EXPECT_EQ(header_dist[2], -1.0f);  // failed the years: keeps its value
  EXPECT_EQ(listing(),
            " \n"
            "   ==> NO SERIES FOUND WITHIN    100 KM RADIUS, ADD 50 KM\n"
            "   ==> LESS THEN   3 SERIES FOUND WITHIN  150 KM RADIUS, ADD 50 KM\n"
            "   ==> LESS THEN   3 SERIES FOUND WITHIN  200 KM RADIUS, ADD 50 KM\n"
            "   ==> LESS THEN   3 SERIES FOUND WITHIN  250 KM RADIUS, ADD 50 KM\n");
}

TEST_F(ChronologySearchRun, YearConditionsAndRadiusAreInclusive) {
  add_site(50, {1700, 1990});   // first year = MINFY, last year = last needed: qualifies
  add_site(50, {1701, 2000});   // starts after MINFY
  add_site(50, {1600, 1989});   // ends before the last needed year
  coords.push_back({1.0f, 1.0f});
  spans.push_back({1600, 2000});
  radius = gcd(0.0f, 0.0f, 1.0f, 1.0f);  // exactly at the radius
  const float start = radius;
  SearchResult result = run(2);
  ASSERT_EQ(result.n_found, 2);
  EXPECT_EQ(found[0], 0);
  EXPECT_EQ(found[1], 3);
  EXPECT_EQ(radius, start);
  EXPECT_EQ(listing(), "");
}

TEST_F(ChronologySearchRun, MinsOfZeroStillNeedsOneChronology) {
  add_site(120);
  SearchResult result = run(0);
  EXPECT_EQ(result.n_found, 1);
  EXPECT_EQ(radius, 150.0f);
  EXPECT_EQ(listing(), " \n   ==> NO SERIES FOUND WITHIN    100 KM RADIUS, ADD 50 KM\n");
}

TEST_F(ChronologySearchRun, WideningEndsPastTheAntipodalDistance) {
  // Two qualifying sites, one of them at the antipode, and MINS 3: no radius
  // can ever serve the point.
  add_site(R * pi);
  add_site(15000);
  SearchResult result = run(3);
  EXPECT_FALSE(result.enough);
  EXPECT_EQ(result.n_found, 2);  // every qualifying site, the antipode included
  EXPECT_EQ(radius, 20100.0f);   // the first radius past 20066 km
  const std::string text = listing();
  // 100 .. 14950 find nothing (298 lines), 15000 .. 20050 find one (102 lines).
  int none = 0, fewer = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    none += line.find("NO SERIES FOUND") != std::string::npos;
    fewer += line.find("LESS THEN") != std::string::npos;
  }
  EXPECT_EQ(none, 298);
  EXPECT_EQ(fewer, 102);
  // Radii of five digits no longer fit the LESS THEN line's field.
  EXPECT_NE(text.find("   ==> LESS THEN   3 SERIES FOUND WITHIN **** KM RADIUS, ADD 50 KM\n"),
            std::string::npos);
  EXPECT_NE(text.find("   ==> NO SERIES FOUND WITHIN   9950 KM RADIUS, ADD 50 KM\n"), std::string::npos);
}

TEST_F(ChronologySearchRun, AcrossTheAntimeridianAndNearThePole) {
  // From (10 N, 179.5 E): a site one degree of longitude east across the
  // antimeridian is near, one at 178 W is farther, one at 179.5 W but 80 N
  // is far. Distances from the cosine rule, checked by the haversine form.
  coords = {{10.0f, -179.5f}, {10.0f, -178.0f}, {80.0f, -179.5f}, {10.0f, 170.0f}};
  spans.assign(4, {1600, 2000});
  radius = 150.0f;
  header_dist.assign(4, -1.0f);
  found.assign(4, -7);
  found_dist.assign(4, -7.0f);
  SearchResult result = search(1, radius, 10.0f, 179.5f, coords, spans, header_dist, found, found_dist,
                               *channels, 7, 1700, 1990);
  ASSERT_EQ(result.n_found, 1);
  EXPECT_EQ(found[0], 0);
  EXPECT_NEAR(found_dist[0], haversine_km(179.5, 10.0, -179.5, 10.0), 0.1);
  EXPECT_NEAR(header_dist[1], haversine_km(179.5, 10.0, -178.0, 10.0), 0.1);
  EXPECT_NEAR(header_dist[2], haversine_km(179.5, 10.0, -179.5, 80.0), 0.1);
  EXPECT_NEAR(header_dist[3], haversine_km(179.5, 10.0, 170.0, 10.0), 0.1);
  EXPECT_LT(header_dist[1], header_dist[3]);  // 2.5 degrees east is nearer than 9.5 west
}

TEST_F(ChronologySearchRun, EmptyHeaderListEnds) {
  SearchResult result = run(1);
  EXPECT_FALSE(result.enough);
  EXPECT_EQ(result.n_found, 0);
  EXPECT_EQ(radius, 20100.0f);
}

}  // namespace
}  // namespace quorvane
