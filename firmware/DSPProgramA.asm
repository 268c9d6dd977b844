; Controller program for the 40 kHz converter, 16 bits (image DSPProgramA).
ADC_BITS	equ	16	; converter resolution this option runs at
IMAGE_WORDS	equ	499	; length of the loaded image, words
	include	'Controller.asm'
