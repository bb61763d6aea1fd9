// What other features and the routes may use of the knowledge items.
export { ItemViewHeader, type ItemViewHeaderProps } from './components/item-view/item-view-header'
export type { KindViewProps } from './components/item-view/kind-views'
export { CreateFormPage, EditFormPage, type KindFormDefinition } from './components/item-form/item-form-page'
export type { FormTexts } from './components/item-form/form-texts'
export * from './schemas'
