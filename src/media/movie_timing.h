// movie_timing.h - the video node that lets a slide play a movie, added to the slide's timing tree or to a new one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::media {

/// The video node of time node `time_node_id` that plays the shape `shape_id`
/// when it is clicked (its start condition is "indefinite").
std::string video_node_xml(uint64_t time_node_id, uint64_t shape_id);

/// The largest `id` of the "<p:cTn" start tags of the slide, each read as a
/// whole unsigned decimal number (an optional "+"); ids that are not such
/// numbers do not count. 0 when there is none.
uint64_t max_time_node_id(std::string_view slide_xml);

/// `slide_xml` with a video node for `shape_id`. A slide with timing (the
/// first "<p:timing", also when it sits inside an "mc:AlternateContent"
/// choice) gets the node before the first "</p:childTnLst>" after it, with
/// the largest time node id plus 1; a timing without such a list is left as
/// it is. A slide without timing gets a new timing tree whose root has id 1
/// and whose video node has id 2, placed where the slide's children allow
/// it: before the slide's own `p:extLst`, or before "</p:sld>" when it has
/// none. Never adds a second timing tree. Throws InvalidInput "slide XML is
/// missing </p:sld>" (no timing and no end tag) and "no time node id is left
/// after {}" when the next id would not fit the 32 bits of a time node id.
std::string add_video_to_timing(std::string_view slide_xml, uint64_t shape_id);

}  // namespace velmora::media
