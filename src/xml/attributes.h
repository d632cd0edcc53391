// attributes.h - attribute look-ups and rewriting on start and empty-element events, and element skipping.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "xml/event.h"
#include "xml/reader.h"

namespace velmora::xml {

/// An attribute to set: (qualified name, value).
using AttributeUpdate = std::pair<std::string_view, std::string_view>;
/// An attribute to set or, with an absent value, to remove.
using OptionalAttributeUpdate = std::pair<std::string_view, std::optional<std::string_view>>;

/// The raw (not unescaped) value of the first attribute whose key equals
/// `qualified_name`, decoded as UTF-8 with replacement characters.
std::optional<std::string> raw_attribute(const Event& element, std::string_view qualified_name);

/// The raw value (decoded as UTF-8 with replacement characters, not
/// unescaped) of the first attribute whose local name is `local_name`.
std::optional<std::string> drawingml_attribute(const Event& element, std::string_view local_name);

/// The first attribute whose key is exactly `key` (a single letter such as
/// "w"), unescaped and read as an unsigned decimal number (optional "+");
/// absent when missing or not a number.
std::optional<uint64_t> extract_u64_attr(const Event& element, std::string_view key);

/// The unescaped value of the first attribute whose key ends with ":id"
/// (such as "r:id"); absent when there is none or it cannot be unescaped.
std::optional<std::string> extract_rel_id_from_attributes(const Event& element);

/// The offset just past the ">" that ends the tag whose "<" is at `start`.
/// Quoted attribute values are passed over whole, so a ">" inside one (legal
/// XML, as in descr="a > b") does not end the tag. Absent when the text ends
/// first.
std::optional<size_t> tag_end(std::string_view xml, size_t start) noexcept;

/// The attributes of one tag's text ("<name ...>", "<name .../>", or the tag
/// without its ">"), in every form XML allows: either quote character, blanks
/// around "=".
AttributeRange tag_attributes(std::string_view tag) noexcept;

/// The unescaped value of the first attribute of a tag's text whose key is
/// exactly `key`; absent when there is none or it cannot be unescaped.
std::optional<std::string> tag_attribute(std::string_view tag, std::string_view key);

/// An id or count as an attribute carries it: the unescaped value with the
/// blanks around it (which XML Schema collapses for numbers) dropped, read as
/// an unsigned decimal number (optional "+"); absent otherwise.
std::optional<uint64_t> attribute_u64(std::string_view raw_value);

/// The largest number that the attribute `key` carries on the tags `name`
/// of `xml` (tag starts found as `find_tag_start` finds them, so "p:cNvPr"
/// does not match "<p:cNvPrX"), each read with `tag_attributes` and
/// `attribute_u64`. Values that are not numbers do not count; 0 when none
/// does. A tag without its ">" ends the scan.
uint64_t max_attribute_u64(std::string_view xml, std::string_view name, std::string_view key);

/// A new tag with the element's name: its attributes in order, each as read
/// except that an attribute named in `updates` takes the update's value,
/// escaped (`xml_escape`); then the updates that matched nothing, in order.
/// The result is a start tag for a Start event and ends "/>" for an Empty
/// event. Attributes are written ` key="value"`; a value kept as read keeps
/// its quote character.
std::string rewrite_event_attributes(const Event& element, std::span<const AttributeUpdate> updates);

/// As `rewrite_event_attributes`, but an update without a value removes the
/// attribute it names, and is not appended when the attribute is missing.
std::string rewrite_event_optional_attributes(const Event& element,
                                              std::span<const OptionalAttributeUpdate> updates);

/// A new tag with the element's name: each attribute in order is dropped
/// when its key is in `remove`; otherwise, when its key is set in `set`, it
/// takes that value at its first place (later duplicates of the key are
/// dropped); otherwise it is kept as read. Then the pairs of `set` that
/// matched nothing, in order. Values in `set` are written as given (already
/// valid attribute text). Start or empty-element form as the event.
std::string with_raw_attributes(const Event& element, std::span<const std::string_view> remove,
                                std::span<const AttributeUpdate> set);

/// The start tag of an empty-element tag ("<a x=\"1\"/>" gives "<a x=\"1\">"; the
/// tokenizer reads "<a//>" as an empty tag too, and it gives "<a>"). Other text is returned as
/// it is.
std::string as_start_tag(std::string_view empty_tag);

/// Consumes the events after a Start event up to and including its matching
/// End event. Throws VelmoraError(XmlTextDecode) "unexpected end of XML while
/// skipping element" when the input ends first, and the reader's
/// VelmoraError(Xml) on malformed XML.
void skip_current_element(Reader& reader);

}  // namespace velmora::xml
