// What LeakSanitizer needs to judge the program as a user starts it (without
// LSAN_OPTIONS), built into sanitizer builds only: the exit code is then the
// program's own, not LeakSanitizer's, and a leak of ours is still reported.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMACAST_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define LUMACAST_LEAK_CHECKED 1
#endif

#ifdef LUMACAST_LEAK_CHECKED

// Qt's own leaks, each named by the Qt function that allocates; never a
// library as a whole, never a function of ours.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return
        // The batch renderer's nodes of the window's last frame, left when
        // the render loop ends with the window.
        "leak:QSGBatchRenderer::Renderer::nodeWasAdded\n";
}

// The leak check runs after the libraries' destructors, when Qt has already
// unloaded its plug-ins and the OpenGL driver they loaded. What an unloaded
// library still pointed to from its own globals (the driver's shader cache)
// then looks leaked, and its code can no longer be named. Nothing is
// unloaded in these builds, so that the check sees each library as it was.
extern "C" __attribute__((visibility("default"), used)) int dlclose(void*)
{
    return 0;
}

#endif
