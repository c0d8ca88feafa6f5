/*
 * Finds the header-list chronologies that qualify by years and lie within a radius of a grid
 * point, widening the radius until enough are found. `gcd` gives the spherical distance. Each
 * sweep of `search` recomputes every qualifying distance into the caller's spans and rebuilds the
 * found list from scratch. The radius is read and updated in place, so the caller is left with the
 * radius that finally sufficed.
 */
#include "input/chronology_search.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "format/format.hpp"

namespace quorvane {

namespace {

constexpr double degrees_per_radian = 57.2957795130823;
constexpr float widening_km = 50.0f;

}  // namespace

float gcd(float point_longitude, float point_latitude, float site_longitude, float site_latitude) {
  const double lat_site = site_latitude / degrees_per_radian;
  const double lat_point = point_latitude / degrees_per_radian;
  const double dlon = (static_cast<double>(point_longitude) - site_longitude) / degrees_per_radian;
  double c = std::cos(lat_site) * std::cos(lat_point) * std::cos(dlon) +
             std::sin(lat_site) * std::sin(lat_point);
  // Rounding can push the cosine of (nearly) coincident or antipodal places
  // just outside its range.
  c = std::clamp(c, -1.0, 1.0);
  // Example: two places 90 degrees apart give pi/2 × 6387.195, about 10033 km.
  return static_cast<float>(std::acos(c) * earth_radius_km);
}

SearchResult search(int mins, float& radius, float point_latitude, float point_longitude,
                    std::span<const SiteCoord> coords, std::span<const YearSpan> spans,
                    std::span<float> header_dist, std::span<int> found_chrons,
                    std::span<float> found_dist, Channels& channels, int message_channel,
                    int minfy, int last_needed_year) {
  static const Format blank_line("(' ')");
  static const Format none_found("(1x,'  ==> NO SERIES FOUND WITHIN ',i6,' KM RADIUS, ADD 50 KM')");
  static const Format too_few(
      "(1x,'  ==> LESS THEN ',i3,' SERIES FOUND WITHIN ',i4,' KM RADIUS, ADD 50 KM')");

  SearchResult result;
  bool wrote_blank = false;
  for (;;) {
    int n_found = 0;
    for (std::size_t i = 0; i < coords.size(); ++i) {
      // Headers failing the year test are skipped, and their `header_dist` entries keep whatever
      // was there before.
      if (spans[i].first > minfy || spans[i].last < last_needed_year) continue;
      const float d = gcd(point_longitude, point_latitude, coords[i].longitude, coords[i].latitude);
      header_dist[i] = d;
      if (d <= radius) {
        found_chrons[n_found] = static_cast<int>(i);
        found_dist[n_found] = d;
        ++n_found;
      }
    }
    result.n_found = n_found;
    // An MINS below 1 is treated as 1, so success needs at least one chronology.
    if (n_found >= std::max(mins, 1)) return result;
    // Every qualifying site lies within the antipodal distance: a wider
    // radius would find nothing more.
    if (radius >= antipodal_km) {
      result.enough = false;
      return result;
    }
    // The radius is truncated to whole km for the message.
    const int shown = static_cast<int>(radius);
    if (n_found == 0) {
      // The blank line goes out at most once per call, before the first none-found message.
      if (!wrote_blank) channels.write(message_channel, blank_line.write({}));
      wrote_blank = true;
      channels.write(message_channel, none_found.write({shown}));
    } else {
      channels.write(message_channel, too_few.write({mins, shown}));
    }
    // The widening happens after the antipodal test, so the last sweep can use a radius up to 50
    // km past `antipodal_km`.
    radius += widening_km;
  }
}

}  // namespace quorvane
