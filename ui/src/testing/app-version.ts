// The program's version as the platform reports it ("1.2.3"): the build's
// VITE_APP_VERSION (CMake's project(VERSION)) without its "v".
export const appVersion = (import.meta.env.VITE_APP_VERSION ?? '').replace(/^v/, '')
