// The chronology search: which chronologies of the tree-ring header list may
// serve a grid point.
//
// A chronology qualifies by years when its first year is at most MINFY and
// its last year at least the last year the reconstruction needs; it is found
// when it also lies within the search radius (distance <= radius). `search`
// sweeps the whole header list and, while fewer than MINS chronologies (and
// never fewer than one) are found, writes a line on the message channel and
// widens the radius by 50 km. Once the radius has reached the antipodal
// distance every qualifying site is within it and widening cannot help: the
// search then stops widening and returns what it found with `enough` false,
// for the caller to report the point.
//
// `gcd` is the great-circle distance in km on a sphere of radius
// 6387.19513172506 km, computed in double precision from degrees (north and
// east positive) and returned in single precision.
#pragma once

#include <span>

#include "methods/series_views.hpp"
#include "platform/channels.hpp"

namespace quorvane {

// Latitude and longitude of a place in decimal degrees.
struct SiteCoord {
  float latitude = 0;
  float longitude = 0;
};

inline constexpr double earth_radius_km = 6387.19513172506;
// The largest distance `gcd` can return: half a great circle.
inline constexpr float antipodal_km = static_cast<float>(earth_radius_km * 3.14159265358979323846);

float gcd(float point_longitude, float point_latitude, float site_longitude, float site_latitude);

struct SearchResult {
  int n_found = 0;
  // False when the radius reached the antipodal distance with fewer than
  // MINS (at least one) chronologies found.
  bool enough = true;
};

// Sweeps headers 0 .. coords.size()-1 (coords and spans in header order).
//   radius        km, read and widened in place.
//   header_dist   per header: its distance, written for every header that
//                 qualified by years in the last sweep (others keep theirs).
//   found_chrons  the 0-based header numbers found, in header order.
//   found_dist    their distances, in the same order.
// The three output spans hold at least coords.size() entries.
SearchResult search(int mins, float& radius, float point_latitude, float point_longitude,
                    std::span<const SiteCoord> coords, std::span<const YearSpan> spans,
                    std::span<float> header_dist, std::span<int> found_chrons,
                    std::span<float> found_dist, Channels& channels, int message_channel,
                    int minfy, int last_needed_year);

}  // namespace quorvane
