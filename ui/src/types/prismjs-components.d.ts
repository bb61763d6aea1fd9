// Prism's grammar files have no exports: each registers itself into the
// page's global Prism when it runs.
declare module 'prismjs/components/*'
