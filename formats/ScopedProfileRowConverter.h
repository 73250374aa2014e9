#pragma once

class ProfileRowConverter;

// Installs `converter` (null: none) for the readers running on this thread
// until the scope ends, as a job does for each file it converts with colour
// management on.
class ScopedProfileRowConverter {
public:
    explicit ScopedProfileRowConverter(ProfileRowConverter* converter);
    ~ScopedProfileRowConverter();
    ScopedProfileRowConverter(const ScopedProfileRowConverter&) = delete;
    ScopedProfileRowConverter& operator=(const ScopedProfileRowConverter&) = delete;

private:
    ProfileRowConverter* previous_;
};

// The converter installed on this thread, or null.
ProfileRowConverter* CurrentProfileRowConverter();
