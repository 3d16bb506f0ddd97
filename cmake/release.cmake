# Facts of the release that the metainfo, the Debian changelog and the package share;
# change the dates with the version. The AppStream id is reverse-DNS, as AppStream wants.
set(VORN_APPSTREAM_ID org.example.vorn)
set(VORN_MAINTAINER "the vorn developers <vorn@example.org>")
set(VORN_RELEASE_DATE 2026-12-22)
set(VORN_CHANGELOG_DATE "Tue, 22 Dec 2026 00:00:00 +0000")
