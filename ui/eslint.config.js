// Lint settings of the interface. Besides the usual TypeScript and hooks
// checks, the import rules hold the source's layering in place:
//
//   app/  composes the features; nothing imports app/ but the entry script
//         and the test helpers that render the whole application.
//   features/X  may import shared code and the features listed for it in
//         `featureImports` below, never the other way round, so no two
//         features depend on each other.
//   shared code (components/, lib/, hooks/, stores/, config/, types/) imports
//         neither a feature nor app/.
//
// A new circle between modules fails `npm run lint`, and the test script
// runs it.
import js from '@eslint/js'
import globals from 'globals'
import tseslint from 'typescript-eslint'
import reactHooks from 'eslint-plugin-react-hooks'
import { importX } from 'eslint-plugin-import-x'
import { createTypeScriptImportResolver } from 'eslint-import-resolver-typescript'
import { readdirSync } from 'node:fs'

const features = readdirSync(new URL('./src/features', import.meta.url), { withFileTypes: true })
  .filter((entry) => entry.isDirectory())
  .map((entry) => entry.name)

// The only directions in which one feature may import another. Each target
// serves several features and imports none of the ones that use it.
const featureImports = {
  // Item queries, schemas and the item header; stored files hold the drawing.
  designs: ['knowledge-items', 'files'],
  // Item queries, schemas and the item header; stored files hold the specification.
  openapi: ['knowledge-items', 'files'],
  // The library lists and searches items through the item queries.
  'knowledge-browser': ['knowledge-items'],
  // Project dialogs open and close through the modal host.
  projects: ['modals'],
}

const sharedFolders = ['components', 'lib', 'hooks', 'stores', 'config', 'types']

const layerZones = [
  {
    target: sharedFolders.map((folder) => `./src/${folder}`),
    from: ['./src/features', './src/app'],
    message: 'Shared code imports no feature and nothing of app/: pass what it needs in, or move it into the feature.',
  },
  {
    target: './src/features',
    from: './src/app',
    message: 'Features do not import app/; app/ composes them.',
  },
  ...features.map((feature) => ({
    target: `./src/features/${feature}`,
    from: './src/features',
    except: [`./${feature}`, ...(featureImports[feature] ?? []).map((allowed) => `./${allowed}`)],
    message: `features/${feature} may import only ${['itself', ...(featureImports[feature] ?? [])].join(', ')} of the features (see featureImports in eslint.config.js).`,
  })),
]

export default tseslint.config(
  { ignores: ['dist/', 'node_modules/', 'public/'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: { globals: globals.browser },
    plugins: { 'react-hooks': reactHooks, 'import-x': importX },
    settings: {
      // Other modules are read with the TypeScript parser too, or a circle
      // through a .ts file would go unseen.
      'import-x/extensions': ['.ts', '.tsx', '.js', '.jsx', '.mjs'],
      'import-x/parsers': { '@typescript-eslint/parser': ['.ts', '.tsx'] },
      'import-x/resolver-next': [createTypeScriptImportResolver({ project: './tsconfig.app.json' })],
    },
    rules: {
      ...reactHooks.configs.recommended.rules,
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrors: 'none' }],
      'import-x/no-cycle': 'error',
      'import-x/no-restricted-paths': ['error', { zones: layerZones }],
    },
  },
  {
    // Tests drive the composed application (render it whole, answer its
    // commands), so they may reach any layer; circles stay forbidden.
    files: ['src/**/*.test.{ts,tsx}', 'src/testing/**'],
    rules: { 'import-x/no-restricted-paths': 'off' },
  },
  {
    files: ['vite.config.ts', 'tools/**', 'e2e/**', 'eslint.config.js'],
    languageOptions: { globals: globals.node },
  },
)
