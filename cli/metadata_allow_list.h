// Which Exif, XMP and IPTC entries a kept copy of a photo's metadata may
// carry: what a photographer keeps (camera, lens, exposure, dates, author,
// rights, captions, keywords), and positions and place names only when they
// are asked for. Anything not named here (maker notes, serial numbers,
// vendors' own namespaces, drone coordinates, entries a later standard adds)
// is left out, so that no unknown way of storing a position can pass.
#pragma once

#include <string>

// `key` as exiv2 names it: "Exif.Photo.FNumber", "Xmp.dc.creator",
// "Xmp.Iptc4xmpExt.LocationCreated[1]/Iptc4xmpExt:City",
// "Iptc.Application2.City".
bool metadataAllowed(const std::string& key, bool withPlaces);
