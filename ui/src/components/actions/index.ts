export { CopyButton, type CopyButtonProps } from './copy-button'
export { DeleteConfirmation, type DeleteConfirmationProps } from './delete-confirmation'
