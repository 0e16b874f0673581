// libheif, loaded when the first HEIF or AVIF file is opened. Linked in,
// it and the codecs behind it (x265, libde265, aom, dav1d) cost every run
// about 9 ms of start-up before main(), whatever the pictures: a tenth of
// a 2-megapixel JPEG's whole conversion.
#pragma once

#include <libheif/heif.h>

// The functions the HEIF reader calls, under their own names.
#define VELMORA_HEIF_FUNCTIONS(X)                                                                  \
    X(heif_context_alloc)                                                                          \
    X(heif_context_free)                                                                           \
    X(heif_context_get_number_of_top_level_images)                                                 \
    X(heif_context_get_primary_image_handle)                                                       \
    X(heif_context_read_from_reader)                                                               \
    X(heif_context_set_maximum_image_size_limit)                                                   \
    X(heif_decode_image)                                                                           \
    X(heif_decoding_options_alloc)                                                                 \
    X(heif_decoding_options_free)                                                                  \
    X(heif_image_get_bits_per_pixel_range)                                                         \
    X(heif_image_get_height)                                                                       \
    X(heif_image_get_plane_readonly)                                                               \
    X(heif_image_get_width)                                                                        \
    X(heif_image_handle_get_color_profile_type)                                                    \
    X(heif_image_handle_get_height)                                                                \
    X(heif_image_handle_get_ispe_height)                                                           \
    X(heif_image_handle_get_ispe_width)                                                            \
    X(heif_image_handle_get_list_of_metadata_block_IDs)                                            \
    X(heif_image_handle_get_luma_bits_per_pixel)                                                   \
    X(heif_image_handle_get_metadata)                                                              \
    X(heif_image_handle_get_metadata_content_type)                                                 \
    X(heif_image_handle_get_metadata_size)                                                         \
    X(heif_image_handle_get_raw_color_profile)                                                     \
    X(heif_image_handle_get_raw_color_profile_size)                                                \
    X(heif_image_handle_get_width)                                                                 \
    X(heif_image_handle_has_alpha_channel)                                                         \
    X(heif_image_handle_is_premultiplied_alpha)                                                    \
    X(heif_image_handle_release)                                                                   \
    X(heif_image_release)

struct HeifLibrary {
#define VELMORA_HEIF_POINTER(name) decltype(&::name) name;
    VELMORA_HEIF_FUNCTIONS(VELMORA_HEIF_POINTER)
#undef VELMORA_HEIF_POINTER
};

// Loads libheif on the first call (safe from several threads) and keeps it
// for the life of the process. Null when it cannot be loaded.
const HeifLibrary* heifLibrary();
