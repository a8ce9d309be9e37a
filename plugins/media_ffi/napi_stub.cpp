// The N-API entry points the media client's binary imports. The binary is built as a Node.js add-on, but this
// program drives it through its plain C functions only, so Node.js is never there: each entry answers
// napi_generic_failure. Loaded with RTLD_GLOBAL before the binary, so the binary's imports bind here.
// Arguments are ignored; the System V calling convention lets a function take fewer than it is passed.

#define TELVI_NAPI_GENERIC_FAILURE 9

#define TELVI_NAPI_STUB(name)                                                                                \
    extern "C" __attribute__((visibility("default"))) int name()                                             \
    {                                                                                                        \
        return TELVI_NAPI_GENERIC_FAILURE;                                                                   \
    }

TELVI_NAPI_STUB(napi_add_env_cleanup_hook)
TELVI_NAPI_STUB(napi_call_function)
TELVI_NAPI_STUB(napi_call_threadsafe_function)
TELVI_NAPI_STUB(napi_coerce_to_string)
TELVI_NAPI_STUB(napi_create_arraybuffer)
TELVI_NAPI_STUB(napi_create_bigint_words)
TELVI_NAPI_STUB(napi_create_error)
TELVI_NAPI_STUB(napi_create_external_arraybuffer)
TELVI_NAPI_STUB(napi_create_function)
TELVI_NAPI_STUB(napi_create_object)
TELVI_NAPI_STUB(napi_create_promise)
TELVI_NAPI_STUB(napi_create_reference)
TELVI_NAPI_STUB(napi_create_string_utf8)
TELVI_NAPI_STUB(napi_create_threadsafe_function)
TELVI_NAPI_STUB(napi_create_typedarray)
TELVI_NAPI_STUB(napi_define_class)
TELVI_NAPI_STUB(napi_delete_reference)
TELVI_NAPI_STUB(napi_fatal_exception)
TELVI_NAPI_STUB(napi_get_and_clear_last_exception)
TELVI_NAPI_STUB(napi_get_cb_info)
TELVI_NAPI_STUB(napi_get_global)
TELVI_NAPI_STUB(napi_get_named_property)
TELVI_NAPI_STUB(napi_get_prototype)
TELVI_NAPI_STUB(napi_get_reference_value)
TELVI_NAPI_STUB(napi_get_typedarray_info)
TELVI_NAPI_STUB(napi_get_undefined)
TELVI_NAPI_STUB(napi_get_value_bigint_words)
TELVI_NAPI_STUB(napi_get_value_bool)
TELVI_NAPI_STUB(napi_get_value_string_utf8)
TELVI_NAPI_STUB(napi_get_value_uint32)
TELVI_NAPI_STUB(napi_is_error)
TELVI_NAPI_STUB(napi_is_exception_pending)
TELVI_NAPI_STUB(napi_reference_unref)
TELVI_NAPI_STUB(napi_reject_deferred)
TELVI_NAPI_STUB(napi_release_threadsafe_function)
TELVI_NAPI_STUB(napi_remove_env_cleanup_hook)
TELVI_NAPI_STUB(napi_resolve_deferred)
TELVI_NAPI_STUB(napi_set_named_property)
TELVI_NAPI_STUB(napi_strict_equals)
TELVI_NAPI_STUB(napi_throw)
TELVI_NAPI_STUB(napi_throw_error)
TELVI_NAPI_STUB(napi_typeof)
TELVI_NAPI_STUB(napi_unref_threadsafe_function)
TELVI_NAPI_STUB(napi_unwrap)
TELVI_NAPI_STUB(napi_wrap)

#undef TELVI_NAPI_STUB
#undef TELVI_NAPI_GENERIC_FAILURE
