/*
 * Holds libheif as function pointers resolved at run time in place of link-time symbols. One
 * X-macro list of function names both declares a member for each function, typed from the header's
 * own declaration, and drives the lookup in load. Callers use get() to obtain the single instance
 * and call through its members; a null result means the library or one of its functions is
 * unavailable.
 */
#pragma once

#include <QString>

#include <libheif/heif.h>

// libheif, loaded the first time a HEIF or AVIF picture is met. Linked
// directly, the library and its codecs (x265, libde265, dav1d, aom) would be
// loaded, relocated and initialised by every program holding the image codecs,
// whether it meets such a picture or not: for a small conversion that set-up
// costs more than the conversion itself.
class HeifLibrary {
public:
    // The library, initialised; null (and `error`) when it cannot be loaded.
    static const HeifLibrary *get(QString *error);

// Every libheif function the codecs call goes through a member, so a function must be added here
// before it can be used. The same list both declares the members and resolves them.
#define VELMORA_HEIF_FUNCTIONS(X)                                                                                  \
    X(heif_init)                                                                                                   \
    X(heif_check_filetype)                                                                                         \
    X(heif_context_alloc)                                                                                          \
    X(heif_context_free)                                                                                           \
    X(heif_context_read_from_file)                                                                                 \
    X(heif_context_get_primary_image_handle)                                                                       \
    X(heif_context_get_encoder_for_format)                                                                         \
    X(heif_context_encode_image)                                                                                   \
    X(heif_context_write)                                                                                          \
    X(heif_image_handle_release)                                                                                   \
    X(heif_image_handle_get_width)                                                                                 \
    X(heif_image_handle_get_height)                                                                                \
    X(heif_image_handle_has_alpha_channel)                                                                         \
    X(heif_decode_image)                                                                                           \
    X(heif_image_create)                                                                                           \
    X(heif_image_release)                                                                                          \
    X(heif_image_add_plane)                                                                                        \
    X(heif_image_get_plane)                                                                                        \
    X(heif_image_get_plane_readonly)                                                                               \
    X(heif_image_get_width)                                                                                        \
    X(heif_image_get_height)                                                                                       \
    X(heif_image_set_nclx_color_profile)                                                                           \
    X(heif_nclx_color_profile_alloc)                                                                               \
    X(heif_nclx_color_profile_free)                                                                                \
    X(heif_encoder_release)                                                                                        \
    X(heif_encoder_set_lossy_quality)                                                                              \
    X(heif_encoder_set_parameter_string)                                                                           \
    X(heif_encoder_set_parameter_integer)

// Each member has the exact pointer type of the header's function, so every call through it is
// type-checked against heif.h. Each member stays null until load resolves it.
#define VELMORA_HEIF_DECLARE(name) decltype(&::name) name = nullptr;
    VELMORA_HEIF_FUNCTIONS(VELMORA_HEIF_DECLARE)
#undef VELMORA_HEIF_DECLARE

private:
    // Private, so get's function-local static is the only instance.
    HeifLibrary() = default;
    // On failure it writes a message to `error` and returns false. get always passes a valid
    // pointer.
    bool load(QString *error);
};
