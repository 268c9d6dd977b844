; Controller program for the 200 kHz converter, 16 bits (image DSPProgramD).
ADC_BITS	equ	16	; converter resolution this option runs at
IMAGE_WORDS	equ	486	; length of the loaded image, words
	include	'Controller.asm'
