# tonal-dock-cli in a container, for render farms that start one container per shard
# (deploy/kubernetes, docs/scale-out.md):
#   docker build -t tonal-dock .        (or, without a daemon: podman build -t tonal-dock .)
#   docker run --rm -v /mnt/share:/share tonal-dock run-plan /share/plan.json --shard 0/4 --dest-root /share/previews
# It lies at the root because the build context is the whole repository: `docker build .` finds
# it there, and .dockerignore beside it keeps build folders out of the context, and with them
# everything the command line is not built from, so that a change to the application, the
# tests or the documentation does not rebuild the image. deploy/container/try-image.sh builds
# the image and renders a batch in two containers (CI runs it).
#
# Build stage: the Debian packages the core and the command line build from, from the project's
# own set-up script (its --core set: no Qt, no test tools), and only the command line tool
# with the core library it links.
FROM debian:12 AS build
WORKDIR /src
# The set-up script alone first, so its long package layer survives changes to the sources.
COPY scripts/setup-debian.sh scripts/
RUN ./scripts/setup-debian.sh --core && rm -rf /var/lib/apt/lists/*
COPY . .
# The tool carries the installed layout's RUNPATH from the start (…/bin → …/lib/tonal-dock),
# so its files are copied into place instead of installing the desktop application too.
RUN cmake -S . -B /build -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DTONALDOCK_BUILD_TESTS=OFF -DTONALDOCK_BUILD_BENCH=OFF -DTONALDOCK_BUILD_APP=OFF \
      -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_BUILD_WITH_INSTALL_RPATH=ON \
 && cmake --build /build --target tonal-dock-cli \
 && install -D -s /build/cli/tonal-dock-cli /stage/usr/bin/tonal-dock-cli \
 && install -d /stage/usr/lib/tonal-dock \
 && cp -P /build/TonalDockCore/libTonalDockCore.so.* /stage/usr/lib/tonal-dock/ \
 && install -s /build/TonalDockCore/tonal-dock-svg-raster /stage/usr/lib/tonal-dock/ \
 && strip --strip-unneeded /stage/usr/lib/tonal-dock/libTonalDockCore.so.*.*
# The Debian packages of the shared libraries the tool loads, for the runtime stage. Searched
# as */<dir>/<file>, because the libraries ldd finds under /lib are /usr/lib in dpkg's list and
# the other way round.
RUN ldd /stage/usr/bin/tonal-dock-cli \
      | awk '$2 == "=>" && $3 ~ /^\// && $3 !~ /^\/stage\// { print $3 }' | sort -u \
      | sed -E 's|.*/([^/]+/[^/]+)$|*/\1|' | xargs -d '\n' dpkg -S | cut -d: -f1 | sort -u \
      > /stage/runtime-packages \
 && grep -q '^libavcodec' /stage/runtime-packages

# Runtime stage: Debian's libraries, plus the font that burnt-in captions ask fontconfig for.
# A render node reads no manuals: dpkg leaves documentation (but the copyright files), manual
# pages and message catalogues of the packages out.
FROM debian:12
COPY --from=build /stage/runtime-packages /tmp/
RUN printf '%s\n' 'path-exclude=/usr/share/doc/*' 'path-include=/usr/share/doc/*/copyright' \
      'path-exclude=/usr/share/man/*' 'path-exclude=/usr/share/info/*' \
      'path-exclude=/usr/share/locale/*' 'path-exclude=/usr/share/lintian/*' \
      > /etc/dpkg/dpkg.cfg.d/tonal-dock-excludes \
 && apt-get update -qq \
 && xargs -a /tmp/runtime-packages apt-get install -y --no-install-recommends fonts-urw-base35 \
 && apt-get clean && rm -rf /var/lib/apt/lists/* /tmp/runtime-packages
COPY --from=build /stage/usr /usr
ENV LANG=C.UTF-8
RUN tonal-dock-cli --help >/dev/null
ENTRYPOINT ["tonal-dock-cli"]
CMD ["--help"]
